/*
 * Each picker builds a self-deleting file dialog, opens it without blocking and suspends its
 * coroutine until the dialog finishes. Both share chosenFiles(), which copies the selection while
 * the dialog still exists, so that the resumed coroutine never reads from the dialog itself. An
 * empty result stands for no choice.
 */
#include "kit/qtlocalfiledialogs.h"

#include "l10n/applocalizations.h"
#include "kit/dlgutil.h"

#include <QApplication>
#include <QFileDialog>

#include <memory>

namespace {

// What the dialog chose when it closed: nothing when it was cancelled or destroyed.
QCoro::Task<QStringList> chosenFiles(QFileDialog* dialog)
{
    // Owned jointly by the handler and the coroutine, so the list survives when the dialog, and
    // the handler with it, is deleted before the coroutine resumes.
    auto result = std::make_shared<QStringList>();
    // Read as it finishes: once closed, the dialog deletes itself.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, result](int code) {
        if (code == QDialog::Accepted)
            *result = dialog->selectedFiles();
    });
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    co_await std::move(finished);
    co_return QStringList(*result);
}

} // namespace

QFileDialog* QtLocalFileDialogs::createDialog(const QString& objectName, const QString& title) const
{
    // The context reads as null once its widget is destroyed, and the active window then becomes
    // the parent.
    auto* dialog = new QFileDialog(m_context ? m_context->window() : QApplication::activeWindow(), title);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

QCoro::Task<QStringList> QtLocalFileDialogs::pickFiles(QString startFolder)
{
    QFileDialog* dialog = createDialog(QStringLiteral("uploadFilePicker"), AppLocalizations::of().upload());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!startFolder.isEmpty())
        dialog->setDirectory(startFolder);
    auto chosen = chosenFiles(dialog);
    co_return co_await std::move(chosen);
}

QCoro::Task<QString> QtLocalFileDialogs::pickFolder()
{
    QFileDialog* dialog = createDialog(QStringLiteral("downloadFolderPicker"), AppLocalizations::of().download());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    auto chosen = chosenFiles(dialog);
    const QStringList folders = co_await std::move(chosen);
    // A cancelled dialog leaves the list empty, where first() must not be called.
    co_return folders.isEmpty() ? QString() : folders.first();
}

void QtLocalFileDialogs::showMessage(const QString& title, const QString& message)
{
    showMessageDialog(title, message);
}
