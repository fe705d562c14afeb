// The desktop pickers of uploads and downloads on the offscreen platform.
#include "awaittask.h"

#include "kit/qtlocalfiledialogs.h"
#include "testmain.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds the open picker by scanning the application's top-level widgets, since the tests get only
// a task from the dialogs object and no pointer to the window. Hidden dialogs are skipped, so a
// picker closed by an earlier test under the same object name is not taken for the new one.
// Returns null until the picker shows, which lets callers poll it.
QFileDialog* openPicker(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog && dialog->objectName() == objectName && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// Each test starts a pick, polls until the picker is visible, accepts or rejects it, and only then
// awaits the task, which cannot finish while the picker is open. The window, the page inside it
// and the folder with two files are set up once and shared.
class TestQtLocalFileDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        // The window owns the page as its parent, so nothing deletes it here.
        m_page = new QWidget(&m_window);
        QVERIFY(m_dir.isValid());
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void filesPickedAtTheStartFolder()
    {
        // Over the window of the view it was given.
        QtLocalFileDialogs dialogs;
        dialogs.setContext(m_page);
        auto pick = dialogs.pickFiles(m_dir.path());
        QFileDialog* picker = nullptr;
        // The assignment is intended: the macro evaluates it again until the pointer is not null.
        QTRY_VERIFY((picker = openPicker(QStringLiteral("uploadFilePicker"))));
        QCOMPARE(picker->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(picker->directory().absolutePath(), QDir(m_dir.path()).absolutePath());
        // The context was the page, yet the parent must be the window around it.
        QCOMPARE(picker->parentWidget(), &m_window);
        // Quoted names separated by a space select several files in one call.
        picker->selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
        // QFileDialog makes accept() protected, so it is called by name as a slot.
        QMetaObject::invokeMethod(picker, "accept");
        QStringList files = awaitTask(std::move(pick));
        // Sorted so that the comparison does not depend on the order of selection.
        files.sort();
        QCOMPARE(files, (QStringList{m_dir.filePath("a.txt"), m_dir.filePath("b.txt")}));
    }

    void cancelledPickersGiveNothing()
    {
        QtLocalFileDialogs dialogs;
        dialogs.setContext(m_page);
        auto files = dialogs.pickFiles(QString());
        QFileDialog* picker = nullptr;
        QTRY_VERIFY((picker = openPicker(QStringLiteral("uploadFilePicker"))));
        picker->reject();
        // A cancelled pick still completes its task, with an empty list; the folder pick below
        // gives an empty string.
        QVERIFY(awaitTask(std::move(files)).isEmpty());

        auto folder = dialogs.pickFolder();
        QTRY_VERIFY((picker = openPicker(QStringLiteral("downloadFolderPicker"))));
        QCOMPARE(picker->fileMode(), QFileDialog::Directory);
        picker->reject();
        QVERIFY(awaitTask(std::move(folder)).isEmpty());
    }

    void folderPicked()
    {
        QtLocalFileDialogs dialogs;
        dialogs.setContext(m_page);
        auto folder = dialogs.pickFolder();
        QFileDialog* picker = nullptr;
        QTRY_VERIFY((picker = openPicker(QStringLiteral("downloadFolderPicker"))));
        QCOMPARE(picker->parentWidget(), &m_window);
        picker->setDirectory(m_dir.path());
        QMetaObject::invokeMethod(picker, "accept");
        // Both sides go through QDir so that only the folder counts, not how its path is written.
        QCOMPARE(QDir(awaitTask(std::move(folder))).absolutePath(), QDir(m_dir.path()).absolutePath());
    }

private:
    QMainWindow m_window;
    QWidget* m_page = nullptr;
    QTemporaryDir m_dir;
};

NIMBARA_TEST_MAIN(TestQtLocalFileDialogs)
#include "tst_qtlocalfiledialogs.moc"
