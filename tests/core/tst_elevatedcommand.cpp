/*
 * Checks how the path of an executable is quoted into the PowerShell arguments that run its
 * selfupdate elevated, and that the elevated run itself yields -2 here. The quoting is tested as
 * plain list building, so no process is needed for it.
 */
#include "platform/elevatedcommand.h"
#include "testmain.h"

#include <QTest>

class TestElevatedCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathIsOneLiteral_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("literal");
        QTest::newRow("blanks") << R"(C:\Program Files\rclone\rclone.exe)" << R"('C:\Program Files\rclone\rclone.exe')";
        QTest::newRow("dollar") << R"(C:\$tools\rclone.exe)" << R"('C:\$tools\rclone.exe')";
        // Inside single quotes PowerShell expands no $ and reads '' as one quote, so it's becomes
        // it''s.
        QTest::newRow("quote") << R"(C:\it's\rclone.exe)" << R"('C:\it''s\rclone.exe')";
    }
    void pathIsOneLiteral()
    {
        QFETCH(QString, path);
        QFETCH(QString, literal);
        const QStringList args = elevatedcommand::selfUpdateArguments(path);
        QCOMPARE(args, (QStringList{"-Command", "Start-Process", "-FilePath", literal, "-ArgumentList",
                                    "\"selfupdate\"", "-Verb", "RunAs", "-Wait"}));
    }

    void cannotRunHere() { QCOMPARE(QCoro::waitFor(runCommandAsAdminWinAsync(QStringLiteral("/usr/bin/rclone"))), -2); }
};

NIMBARA_TEST_GUILESS_MAIN(TestElevatedCommand)
#include "tst_elevatedcommand.moc"
