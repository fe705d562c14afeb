// Every icon the remote icon tables name is one of our SVG drawings in the resources.
#include "remotes/remoteicons.h"
#include "testmain.h"

#include <QSvgRenderer>
#include <QTest>

class TestRemoteIconFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyTableEntryRenders()
    {
        const QStringList names = remoteicons::allFileNames();
        QCOMPARE(names.size(), 94);
        for (const QString& name : names) {
            QSvgRenderer renderer(remoteicons::assetPath(name));
            QVERIFY2(renderer.isValid(), qPrintable(name));
        }
    }
};

NIMBARA_TEST_MAIN(TestRemoteIconFiles)
#include "tst_remoteiconfiles.moc"
