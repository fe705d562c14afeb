#pragma once

#include <QString>

// The kind a job dialog starts with: copy saves job type 9, sync type 7 or 8 after the
// sync direction.
enum class JobDialogType { copy, sync };

// What a job dialog does: add a job, edit the job handed to it, or run an unsaved job once.
enum class JobDialogMode { add, edit, oneTime };

// The mode's text form, the value's name ("add", "edit", "oneTime").
inline QString jobDialogModeName(JobDialogMode mode)
{
    switch (mode) {
    case JobDialogMode::add: return QStringLiteral("add");
    case JobDialogMode::edit: return QStringLiteral("edit");
    case JobDialogMode::oneTime: return QStringLiteral("oneTime");
    }
    return {};
}
