#pragma once

#include "db/job.h"

#include <QList>

class AppContext;
class QWidget;

// The run history of a saved job and of its child jobs: one tab per job, the parent first.
namespace JobHistoryDlg {

// Opens the history over `over` with the tab of `jobs[initialTabIndex]` shown.
void show(AppContext& context, QWidget* over, QList<Job> jobs, int initialTabIndex);

} // namespace JobHistoryDlg
