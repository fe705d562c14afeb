#pragma once

#include "explorer/remotepanel.h"
#include "kit/customdialog.h"
#include "remotes/newremoteprovideritem.h"
#include "remotes/remotecategory.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class AppContext;
class QLineEdit;
class QTabWidget;

// The provider picker with which a new remote starts: every storage provider the built-in
// table knows and the connected rclone offers, searchable and split into tabs by category.
// Choosing one opens the remote form for it; the picker stays open behind the form. While the
// NAS discovery has found devices, its heading offers them.
class NewRemoteDialog : public CustomDialog {
    Q_OBJECT
public:
    // Opens the picker over `context` (deleted on close, also by a click outside it).
    static NewRemoteDialog* showDialog(QWidget* context, AppContext& app);

    NewRemoteDialog(AppContext& app, QWidget* parent = nullptr);

    const QList<NewRemoteProviderItem>& providers() const { return m_providers; }
    // The entries shown after the search.
    const QList<NewRemoteProviderItem>& shownProviders() const { return m_shown; }

    // The enum name each tab shows ("all", "s3_compatible", ...).
    static QString tabName(RemoteTabCategory category);
    static bool inTab(const NewRemoteProviderItem& entry, RemoteTabCategory category);
    // The entries whose backend name or display name holds `text`, ignoring case.
    static QList<NewRemoteProviderItem> filterSearchResults(const QList<NewRemoteProviderItem>& entries,
                                                            const QString& text);
    // The description cut every 65 characters, each piece followed by a line break.
    static QString wrapText(const QString& text);

private:
    struct Parts;
    NewRemoteDialog(AppContext& app, Parts parts, QWidget* parent);

    void buildHeading();
    void rebuildTabs();
    QWidget* buildCell(const NewRemoteProviderItem& entry);
    void showRemoteAddDialog(const NewRemoteProviderItem& entry);
    QCoro::Task<void> addDetectedNas();

    AppContext& m_app;
    QList<NewRemoteProviderItem> m_providers;
    QList<NewRemoteProviderItem> m_shown;
    QWidget* m_heading;
    QLineEdit* m_search = nullptr;
    QTabWidget* m_tabs = nullptr;
};
