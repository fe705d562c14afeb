#pragma once

#include "explorer/localfiledialogs.h"

#include <QPointer>
#include <QWidget>

// The pickers and messages of file operations as the desktop's file dialogs: each picker
// opens window-modal over the window of the context view (the main page once it exists,
// else the active window) and resumes its caller when it closes.
class QFileDialog;

class QtLocalFileDialogs : public LocalFileDialogs {
public:
    QCoro::Task<QStringList> pickFiles(QString startFolder) override;
    QCoro::Task<QString> pickFolder() override;
    void showMessage(const QString& title, const QString& message) override;

    // The view over whose window the pickers open.
    void setContext(QWidget* view) { m_context = view; }

private:
    QFileDialog* createDialog(const QString& objectName, const QString& title) const;

    QPointer<QWidget> m_context;
};
