/*
 * Builds the widget of one explorer tab: a bordered frame around an ExplorerView made from the
 * tab's content. The view reports each folder change through a callback, which ends in
 * handleSelectedItemChanged() and is kept there for selectedFolder().
 */
#include "explorer/explorertabviewcontentstate.h"

#include "explorer/explorerview.h"

#include "settings/settingscontroller.h"
#include "kit/apptheme.h"
#include "shell/appcontext.h"

#include <QFrame>
#include <QVBoxLayout>

ExplorerTabViewContentState::ExplorerTabViewContentState(AppContext& context, ExplorerTabViewContent content,
                                                         QWidget* parent)
    : QWidget(parent), m_content(std::move(content))
{
    setObjectName(QStringLiteral("explorerTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("explorerTabFrame"));
    // The selector names this one frame, so the border does not spread to the widgets inside it.
    // The inner margin of 1 below leaves room for the 1px line.
    frame->setStyleSheet(QStringLiteral("QFrame#explorerTabFrame { border: 1px solid %1; }")
                             .arg(AppTheme::current().divider.name(QColor::HexArgb)));
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);

    // A tab without roots still needs an initial remote, so it gets one built from empty strings.
    const RemoteItem first = m_content.rootItems.isEmpty()
        ? RemoteItem(QString(), QString())
        : m_content.rootItems.first();
    // The view keeps the callback, so the guard turns a late call into nothing once the tab is
    // gone.
    QPointer<ExplorerTabViewContentState> self(this);
    m_view = new ExplorerView(context, m_content.rootItems, context.core().settings().state().explorerViewLayout,
                              first, m_content.panelIndex, m_content.tabIndex, [self](const FileItem& folder) {
                                  if (self)
                                      self->handleSelectedItemChanged(folder);
                              });
    inner->addWidget(m_view);
}

ExplorerTreeView* ExplorerTabViewContentState::treeView() const
{
    return m_view->treeView();
}

void ExplorerTabViewContentState::handleSelectedItemChanged(const FileItem& folder)
{
    m_selectedFolder = folder;
}
