#pragma once

#include "db/job.h"
#include "jobs/jobdryrun.h"
#include "kit/ansiparser.h"
#include "kit/customdialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class AppContext;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

// "Dry run": what a job and then each of its child jobs would change, without changing
// anything. While the dry run goes on it shows a busy indicator and Cancel; then one block per
// destination (bytes and files to transfer, files and folders to delete, rclone's time) with
// a link to every log entry of that destination. An error ends it: the dialog closes and the
// notice lists rclone's messages (or the failure's text); whatever window opened it stays.
// It is modal and a click outside it does not close it.
class JobDryRunDialog : public CustomDialog {
    Q_OBJECT
public:
    // One row of the details table.
    struct Detail {
        QString path;
        QString message;
        bool operator==(const Detail&) const = default;
    };

    JobDryRunDialog(AppContext& context, Job job, QList<Job> childJobs, QWidget* parent = nullptr);
    ~JobDryRunDialog() override;

    // Opens the dialog over `over` (deleted when it closes); the dry run starts at once.
    static JobDryRunDialog* showDialog(AppContext& context, QWidget* over, Job job, QList<Job> childJobs);

    bool inProgress() const { return m_inProgress; }
    JobDryRun* dryRun() const { return m_dryRun; }
    // The texts of one result block, top to bottom (the link last).
    static QStringList blockTexts(const DryRunSetup& setup, const DryRunResult& result);
    // The details rows of one destination's log entries.
    static QList<Detail> details(const QStringList& logDetails);
    // The coloured text of the notice that a failure shows.
    static QList<AnsiSpan> failureSpans(const DryRunFailure& failure, bool isDark);
    // Opens the details of the destination at `index`.
    QDialog* seeDetails(int index);

public Q_SLOTS:
    void reject() override;

private:
    QWidget* buildProgressView();
    QWidget* makeListBody();
    void onFinished();
    void onFailed(const DryRunFailure& failure);

    JobDryRun* m_dryRun = nullptr;
    bool m_inProgress = true;
    QStackedWidget* m_views = nullptr;
    QWidget* m_cancelButton = nullptr;
    QWidget* m_okButton = nullptr;
};
