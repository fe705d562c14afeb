#pragma once

#include "util/localfiledialogs.h"

// The pickers and messages of file operations as the desktop's file dialogs: each picker
// opens window-modal over the main page and resumes its caller when it closes.
class QtLocalFileDialogs : public LocalFileDialogs {
public:
    QCoro::Task<QStringList> pickFiles(QString startFolder) override;
    QCoro::Task<QString> pickFolder() override;
    void showMessage(const QString& title, const QString& message) override;

    // Registers the process's one instance (the composition root).
    static void registerInstance();
};
