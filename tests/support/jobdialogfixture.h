#pragma once

// The job dialog's tests share this: finding the parts of a dialog and of the message
// dialogs over it, stored jobs as a save writes them, and the fixture below.
#include "awaittask.h"
#include "dialogs.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/job.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "jobs/jobdialog.h"
#include "kit/dlgutil.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

inline QAbstractButton* dialogButton(const QString& text)
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    if (dialogs.isEmpty())
        return nullptr;
    for (QAbstractButton* button : dialogs.last()->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

inline QString dialogMessage()
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    if (dialogs.isEmpty())
        return {};
    for (QLabel* label : dialogs.last()->findChildren<QLabel*>(QStringLiteral("dialogMessage")))
        return label->text();
    return {};
}

template <typename T>
T* part(const QWidget& dialog, const QString& name)
{
    T* found = dialog.findChild<T*>(name);
    if (!found)
        qWarning("no widget named %s", qPrintable(name));
    return found;
}

inline QStringList locationTexts(const QWidget& dialog, const QString& rowName)
{
    QStringList texts;
    for (QWidget* row : dialog.findChildren<QWidget*>(rowName)) {
        if (!row->isHidden() && !row->property("gone").toBool())
            texts.append(row->findChild<QLabel*>(QStringLiteral("locationText"))->toolTip());
    }
    return texts;
}

// A stored job, as a save of the dialog would write it: children first, then the parent
// with their ids, then each child's parent id. Gives the parent's id, and the children's
// in `childIds` when asked.
inline qint64 storeJobs(const JobDialog::SavedJobs& saved, QList<qint64>* childIds = nullptr)
{
    QJsonArray ids;
    QList<qint64> storedChildren;
    for (const Job& child : saved.children) {
        const qint64 id = awaitTask(Job::insert(child));
        storedChildren.append(id);
        ids.append(id);
    }
    Job parent = saved.parent;
    parent.anotherAddTargetList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    const qint64 parentId = awaitTask(Job::insert(parent));
    for (qint64 id : storedChildren)
        awaitTask(Job::updateParentId(id, parentId));
    if (childIds)
        *childIds = storedChildren;
    return parentId;
}

inline Job storedParent(const QString& title, const QString& document, const QString& childList)
{
    Job job;
    job.title = title;
    job.type = qint64(7);
    job.lastUpdated = QStringLiteral("2025-03-05 14:07:09");
    job.created = QStringLiteral("2025-03-05 14:07:09");
    job.lastExecution = QStringLiteral("2025-03-06 01:00:00");
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("docs");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = QStringLiteral("backup");
    job.configJson = document;
    job.anotherAddTargetList = childList;
    job.isChildJob = QStringLiteral("false");
    job.connectionName = QStringLiteral("Local");
    return job;
}

inline RemoteItem aliasRoot(const QString& name, const QString& path)
{
    RemoteItem::Extras extras;
    extras.path = path;
    return RemoteItem(name, QStringLiteral("alias"), extras);
}

inline RemoteItem localRoot(const QString& name, const QString& path)
{
    RemoteItem::Extras extras;
    extras.path = path;
    extras.isLocal = true;
    return RemoteItem(name, QStringLiteral("local"), extras);
}

// What every job dialog test stands on: a real database file in a temporary folder, the
// shared real rclone selected and its remotes read, two panels shown, and a window for the
// dialogs; with "left:docs/a.txt" and "right:backup/b.txt" written.
class JobDialogFixture {
protected:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QWidget> m_window;
    QList<std::shared_ptr<ExplorerPanelView>> m_panels;

    bool setUpFixture()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        if (!awaitTask(m_context->core().remotes().fetchAllRemoteDetails()))
            return false;
        m_context->explorerSession().setPanelCount(2);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1024, 768);
        m_window->show();
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "a");
        RcloneServer::shared().writeFile(QStringLiteral("right"), QStringLiteral("backup/b.txt"), "b");
        return true;
    }

    void tearDownFixture()
    {
        rejectOpenDialogs();
        closeAllDialogs();
        for (std::size_t i = 0; i < 3; ++i)
            m_context->explorerSession().panels().at(i) = nullptr;
        m_panels.clear();
        m_window.reset();
        checkNoPasswordLogged();
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }

    // A panel as the main page makes it, registered among the panel handles, with one tab
    // whose root is `root` (remote and folder).
    ExplorerPanelView* makePanel(int index, const RemoteItem& root)
    {
        auto panel = std::make_shared<ExplorerPanelView>(*m_context, false, index,
                                                          [](const TabDragData&, int) {}, m_window.get());
        panel->addTabWithRootItems({root});
        m_context->explorerSession().panels().at(std::size_t(index)) = panel.get();
        m_panels.append(panel);
        return panel.get();
    }

    std::unique_ptr<JobDialog> openDialog(JobDialogMode mode, JobDialogType type, std::optional<Job> job = {},
                                          int panelIndex = 0)
    {
        auto dialog = std::make_unique<JobDialog>(*m_context, mode, type, std::move(job), panelIndex,
                                                  std::function<void()>(), m_window.get());
        dialog->show();
        return dialog;
    }

    static bool waitLoaded(JobDialog& dialog)
    {
        QSignalSpy finished(&dialog, &JobDialog::loadFinished);
        if (!dialog.isLoading() && !finished.isEmpty())
            return finished.first().first().toBool();
        if (!finished.wait(10000))
            return false;
        return finished.first().first().toBool();
    }
};
