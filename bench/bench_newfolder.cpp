// The time from a new folder's job end to its row in the file table.
//
//     bench_newfolder [folders]     (default 10)
//
// Starts its own rclone and opens a tab on the local-folder remote "left" as the window does,
// with the real file operations and job monitor. Creates folders one after another through the
// view's New Folder dialog and, for each, takes the job's end as rclone reports it (job/status
// endTime) and the moment the table's listing that holds the new row ends. Prints each time
// and the median.
#include "dialogs.h"
#include "stallprobe.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "awaittask.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "explorer/explorerview.h"
#include "jobs/jobgroupinfo.h"
#include "jobs/jobgroupmanager.h"
#include "remotes/fetchremotelist.h"
#include "rclone/folderlisting.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWaitMs = 20000;

// Runs the event loop until `done` holds or the wait runs out.
template<typename Done>
bool waitFor(Done done)
{
    return bench::runUntil(done, kWaitMs);
}

bool shows(ExplorerListView* table, const QString& name)
{
    const ExplorerListTableModel* model = table->tableModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->row(i).name == name)
            return true;
    }
    return false;
}

// rclone's RFC 3339 time with nanoseconds, cut to milliseconds.
QDateTime rcloneTime(const QString& text)
{
    QString trimmed = text;
    trimmed.replace(QRegularExpression(QStringLiteral("(\\.\\d{3})\\d*")), QStringLiteral("\\1"));
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int folders = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    TempPreferences preferences;
    RcloneServer& rclone = RcloneServer::shared();
    QString error;
    if (!rclone.start(&error)) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(error));
        return 1;
    }

    AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    selectSharedRclone();
    rclone.writeFile(QStringLiteral("left"), QStringLiteral("keep.txt"), "k");
    if (!awaitTask(context.core().remotes().fetchAllRemoteDetails())) {
        std::fprintf(stderr, "the remotes could not be listed\n");
        return 1;
    }

    ExplorerPanelView panel(context, false, 1, ExplorerPanelView::TabDroppedCallback());
    context.explorerSession().panels()[1] = &panel;
    context.explorerSession().setPanelCount(2);
    panel.resize(1200, 800);
    panel.show();
    panel.addTab(QStringLiteral("left"));
    ExplorerView* view = nullptr;
    if (!waitFor([&] { return (view = panel.findChild<ExplorerView*>()) && !view->listView()->isLoading(); })) {
        std::fprintf(stderr, "the tab did not list its folder\n");
        return 1;
    }
    ExplorerListView* table = view->listView();

    QList<double> times;
    for (int i = 0; i < folders; ++i) {
        const QString name = QStringLiteral("Fresh %1").arg(i);
        QDateTime shownAt;
        const QMetaObject::Connection listed = QObject::connect(table, &ExplorerListView::listingFinished, [&] {
            if (!shownAt.isValid() && shows(table, name))
                shownAt = QDateTime::currentDateTimeUtc();
        });
        view->onCreateDirectory(view, view->selectedFolder());
        QDialog* dialog = nullptr;
        if (!waitFor([&] { return (dialog = visibleDialog(QStringLiteral("nameDialog"))) != nullptr; })) {
            std::fprintf(stderr, "no name dialog\n");
            return 1;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(name);
        dialog->accept();
        if (!waitFor([&] { return shownAt.isValid(); })) {
            std::fprintf(stderr, "the row of %s did not appear\n", qPrintable(name));
            return 1;
        }
        QObject::disconnect(listed);

        // The newest new-folder job is this folder's.
        qint64 newest = -1;
        for (const JobGroupInfoPtr& group : context.core().jobGroups().jobGroupInfosNoWait()) {
            if (group->jobGroupType() == JobGroupType::newFolder)
                newest = std::max(newest, qint64(group->jobId()));
        }
        const QJsonObject status = rclone.call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), newest}});
        const QDateTime endedAt = rcloneTime(status.value(QStringLiteral("endTime")).toString());
        if (!endedAt.isValid() || !status.value(QStringLiteral("finished")).toBool()) {
            std::fprintf(stderr, "job %lld has no end: %s\n", newest,
                         qPrintable(status.value(QStringLiteral("endTime")).toString()));
            return 1;
        }
        const double ms = double(endedAt.msecsTo(shownAt));
        times.append(ms);
        std::printf("%-10s job %lld ended, row shown %6.0f ms later\n", qPrintable(name), newest, ms);
    }

    std::sort(times.begin(), times.end());
    std::printf("new folder, job end to its row: median %.0f ms, min %.0f ms, max %.0f ms over %d folders\n",
                times.at(times.size() / 2), times.first(), times.last(), int(times.size()));
    rclone.stop();
    return 0;
}
