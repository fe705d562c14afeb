#pragma once

#include "explorer/remotepanel.h"
#include "kit/customdialog.h"

class AppContext;
class QGridLayout;
class QHBoxLayout;
class QScrollArea;
class QToolButton;

// Every remote of the selected connection at once, as cards or as rows, each with its
// capacity and its Open, Edit and Delete buttons, and the ways of adding one: the provider
// picker and, while NAS devices were found, the NAS offer. The chosen view is remembered.
class RemoteManagerDialog : public CustomDialog {
    Q_OBJECT
public:
    // Where the chosen view is stored: 1 for the list, 0 (or anything else) for the grid.
    static constexpr const char* kViewModeKey = "remote_manager_view_mode";

    // Opens the manager modal over `context` (a click outside closes it) and reloads the
    // remote list once.
    static RemoteManagerDialog* showDialog(QWidget* context, AppContext& app);

    RemoteManagerDialog(AppContext& app, QWidget* parent = nullptr);

    RemoteViewMode viewMode() const { return m_viewMode; }
    void setViewMode(RemoteViewMode mode);
    // The panels shown now, in the registry's order.
    QList<RemotePanel*> panels() const;

    static RemoteViewMode loadViewMode();
    static void saveViewMode(RemoteViewMode mode);

private:
    void buildTitle();
    void rebuild();
    QWidget* buildGrid();
    QWidget* buildList();
    void reloadRemotes();
    QCoro::Task<void> addDetectedNas();

    AppContext& m_app;
    RemoteViewMode m_viewMode = RemoteViewMode::grid;
    QHBoxLayout* m_titleRow = nullptr;
    QWidget* m_nasButton = nullptr;
    QToolButton* m_gridButton = nullptr;
    QToolButton* m_listButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_rebuildQueued = false;
};
