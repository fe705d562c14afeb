#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The dialogs of this machine's file system that file operations need: the multiple-file
// picker of an upload, the folder picker of a download, and a message when an operation is
// refused. Core never opens a window: the ui hands its implementation to the file operations
// (FileOperation::setLocalFileDialogs); without one the pickers pick nothing and no message
// is shown.
class LocalFileDialogs {
public:
    virtual ~LocalFileDialogs() = default;
    // Files only, any type. Opens at startFolder when it is not empty, otherwise at the
    // picker's default place. The chosen paths, or an empty list when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QString startFolder) = 0;
    // The chosen folder, or an empty text when cancelled.
    virtual QCoro::Task<QString> pickFolder() = 0;
    // A message with one button that closes it; returns at once.
    virtual void showMessage(const QString& title, const QString& message) = 0;
};
