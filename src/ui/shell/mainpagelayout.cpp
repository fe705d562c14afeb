// The main page's layout: the title bar, the place of the ribbon menu, the explorer panels,
// the information panel with its resize handle, and the status bar; the log viewer alone while
// there is no connection.
#include "shell/mainpage.h"

#include "connections/connectioncontroller.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorersession.h"
#include "explorer/paneloperations.h"
#include "info/infoview.h"
#include "kit/apptheme.h"
#include "kit/logviewer.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "shell/appcontext.h"
#include "shell/mainmenubar.h"
#include "util/global.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

constexpr int kContentMargin = 10;
constexpr int kTitleBarHeight = 32;
// The stretch of the information panel until the user sizes it: it takes the height it asks
// for before the explorer panels take the rest.
constexpr int kFirstToGrow = 1000;
// The rows a file table keeps in view, on top of the one it is never squeezed below, before
// the information panel takes the height it starts with.
constexpr int kRoomyTableRows = 3;

QWindow* windowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    return top ? top->windowHandle() : nullptr;
}

void toggleMaximized(QWidget* widget)
{
    QWidget* top = widget->window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

// The window's top and bottom stretched to the work area of its screen, keeping its width.
void maximizeVertically(QWidget* widget)
{
    QWidget* top = widget->window();
    const QScreen* screen = top->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = top->geometry();
    frame.setTop(area.top());
    frame.setBottom(area.bottom());
    top->setGeometry(frame);
}

// A strip that moves the window when dragged and answers a double-click.
class DragArea : public QWidget {
public:
    explicit DragArea(std::function<void()> onDoubleClick = {}, QWidget* parent = nullptr)
        : QWidget(parent), m_onDoubleClick(std::move(onDoubleClick))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            if (QWindow* window = windowOf(this))
                window->startSystemMove();
        }
        QWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onDoubleClick)
            m_onDoubleClick();
    }

private:
    std::function<void()> m_onDoubleClick;
};

// One window resize edge or corner: a drag resizes the window from it; a double-click on the
// top or bottom edge stretches the window vertically.
class ResizeEdge : public QWidget {
public:
    ResizeEdge(Qt::Edges edges, Qt::CursorShape cursor, int height, int width, std::optional<QColor> color = {})
        : m_edges(edges)
    {
        setCursor(cursor);
        if (height > 0)
            setFixedHeight(height);
        if (width > 0)
            setFixedWidth(width);
        if (color) {
            setAutoFillBackground(true);
            QPalette palette = this->palette();
            palette.setColor(QPalette::Window, *color);
            setPalette(palette);
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            if (QWindow* window = windowOf(this))
                window->startSystemResize(m_edges);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (m_edges == Qt::TopEdge || m_edges == Qt::BottomEdge)
            maximizeVertically(this);
    }

private:
    Qt::Edges m_edges;
};

// The handle between the explorer panels and the information panel.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(std::function<void(double)> onDrag) : m_onDrag(std::move(onDrag))
    {
        setFixedHeight(10);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect icon(width() / 2 - 6, height() / 2 - 6, 12, 12);
        QIcon(QStringLiteral(":/icons/window/drag_handle.svg")).paint(&painter, icon);
    }
    void mousePressEvent(QMouseEvent* event) override { m_lastY = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double y = event->globalPosition().y();
        const double dy = y - m_lastY;
        m_lastY = y;
        if (dy != 0)
            m_onDrag(dy);
    }

private:
    std::function<void(double)> m_onDrag;
    double m_lastY = 0;
};

// A button of the title bar; its icon comes with the bar's colours (buildCustomTitleBar).
QToolButton* windowButton(const QString& objectName, std::function<void()> onClick)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(40, kTitleBarHeight);
    button->setIconSize(QSize(16, 16));
    QObject::connect(button, &QToolButton::clicked, button, std::move(onClick));
    return button;
}

QLabel* productLabel(const QString& version)
{
    auto* label = new QLabel(QStringLiteral("Nimbara ") + version);
    label->setObjectName(QStringLiteral("productVersion"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The no-connection page's log viewer draws on a dark palette whatever the theme.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    return palette;
}

} // namespace

QWidget* MainPage::buildMainView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("mainView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildCustomTitleBar());

    // The ribbon menu's place; dragging it moves the window.
    m_menuBarPlace = new DragArea();
    m_menuBarPlace->setObjectName(QStringLiteral("mainMenuBarPlace"));
    auto* menuLayout = new QVBoxLayout(m_menuBarPlace);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    m_menuBar = new MainMenuBar(
        m_context, m_viewCount, [this] { togglePanelCount(); }, [this] { updateExplorerLayout(); });
    menuLayout->addWidget(m_menuBar);
    column->addWidget(m_menuBarPlace);
    column->addSpacing(4);
    column->addWidget(buildMainViewContent(), 1);
    column->addWidget(buildStatusBar());
    return view;
}

QWidget* MainPage::buildMainViewNoConnection()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("noConnectionView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* log = new LogViewer(Global::logger());
    log->setObjectName(QStringLiteral("noConnectionLogViewer"));
    log->setPalette(darkPalette());
    log->setAutoFillBackground(true);
    column->addWidget(log, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 4, 0, 4);
    bottom->addWidget(productLabel(m_context.core().windowProcess().appVersion));
    bottom->addStretch(1);
    column->addLayout(bottom);
    return view;
}

QWidget* MainPage::buildCustomTitleBar()
{
    const QColor primary = AppTheme::current().primary;
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("titleBarFrame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topEdge = new ResizeEdge(Qt::TopEdge, Qt::SizeVerCursor, 2, 0, primary);
    topEdge->setObjectName(QStringLiteral("topResizeEdge"));
    column->addWidget(topEdge);

    auto* bar = new DragArea([this] { toggleMaximized(this); });
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(kTitleBarHeight);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* topLeft = new ResizeEdge(Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor, kTitleBarHeight, 8);
    topLeft->setObjectName(QStringLiteral("topLeftResizeCorner"));
    row->addWidget(topLeft);
    row->addSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(QIcon(QStringLiteral(":/icons/nimbara.svg")).pixmap(24, 24));
    row->addWidget(icon);
    row->addSpacing(8);
    auto* title = new QLabel(QStringLiteral("Nimbara"));
    title->setObjectName(QStringLiteral("windowTitle"));
    row->addWidget(title);
    QLabel* home = nullptr;
    if (m_context.core().windowProcess().isMainWindow()) {
        row->addSpacing(8);
        home = new QLabel;
        home->setObjectName(QStringLiteral("mainWindowMark"));
        retranslate::bind(m_context.core().localization(), home, [home] { home->setToolTip(AppLocalizations::of().mainWindow()); });
        row->addWidget(home);
    }
    row->addStretch(1);
    auto* minimize = windowButton(QStringLiteral("minimizeButton"), [this] { window()->showMinimized(); });
    auto* maximize = windowButton(QStringLiteral("maximizeButton"), [this] { toggleMaximized(this); });
    auto* close = windowButton(QStringLiteral("closeButton"), [this] { window()->close(); });
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addWidget(close);
    // The bar in the theme's primary colour; the title white where that can be read on it and
    // as dark (or light) as it takes elsewhere, and the bar's icons in the title's colour. All
    // follow a change of theme.
    followTheme(m_context.theme(), bar, [bar, title, topEdge, home, minimize, maximize, close] {
        const QColor primary = AppTheme::current().primary;
        const QColor onBar = readableOn(Qt::white, primary);
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, primary);
        palette.setColor(QPalette::WindowText, onBar);
        bar->setPalette(palette);
        title->setPalette(palette);
        QPalette edge = topEdge->palette();
        edge.setColor(QPalette::Window, primary);
        topEdge->setPalette(edge);
        if (home)
            home->setPixmap(tintedIcon(QStringLiteral(":/icons/window/home.svg"), onBar, 24).pixmap(24, 24));
        minimize->setIcon(tintedIcon(QStringLiteral(":/icons/window/minimize.svg"), onBar, 16));
        maximize->setIcon(tintedIcon(QStringLiteral(":/icons/window/maximize.svg"), onBar, 16));
        close->setIcon(tintedIcon(QStringLiteral(":/icons/window/close.svg"), onBar, 16));
    });
    auto* topRight = new ResizeEdge(Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor, kTitleBarHeight, 8);
    topRight->setObjectName(QStringLiteral("topRightResizeCorner"));
    row->addWidget(topRight);
    column->addWidget(bar);
    return frame;
}

QWidget* MainPage::buildStatusBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("statusBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new ResizeEdge(Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor, 10, 10), 0, Qt::AlignBottom);
    row->addSpacing(10);
    row->addWidget(productLabel(m_context.core().windowProcess().appVersion));
    row->addStretch(1);
    m_connectionInfo = new QLabel;
    m_connectionInfo->setObjectName(QStringLiteral("connectionInfo"));
    m_connectionInfo->setTextFormat(Qt::PlainText);
    row->addWidget(m_connectionInfo);
    row->addSpacing(10);
    row->addWidget(new ResizeEdge(Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor, 10, 10), 0, Qt::AlignBottom);
    retranslate::bind(m_context.core().localization(), m_connectionInfo, [this] { updateStatusBar(); });
    return bar;
}

QString MainPage::showCurrentConnectionInfo(const ConnectionInfoPtr& connection)
{
    if (!connection)
        return QString();
    return AppLocalizations::of().connectedTo() + QStringLiteral(" rclone ") + connection->rcloneVersion +
           QStringLiteral(" (") + connection->remoteAddress + QStringLiteral(", ") + connection->os() +
           QStringLiteral(")");
}

void MainPage::updateStatusBar()
{
    if (!m_connectionInfo)
        return;
    const ConnectionController& connections = m_context.core().connections();
    const ConnectionInfoPtr selected = connections.selectedConnection();
    // The embedded rclone is watched (by the main window, which tells the others); another
    // server is found gone by a request that failed.
    if (selected && connections.selectionUnreachable()) {
        // A listener of another user was sent nothing: the reason names whose it is.
        const QString reason = connections.selectionUnreachableReason();
        m_connectionInfo->setText(AppLocalizations::of().rcloneNotReachable() + QStringLiteral(" (")
                                  + selected->remoteAddress + u')' + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        return;
    }
    // A server that refuses this window's credential is there, but this window is not connected.
    if (selected && connections.selectionRefused()) {
        m_connectionInfo->setText(AppLocalizations::of().rcloneRefusedCredentials() + QStringLiteral(" (")
                                  + selected->remoteAddress + u')');
        return;
    }
    // "Connected" only once the probe of this selection has answered; a probe that ended
    // without rclone's answer found nothing to connect to.
    if (selected && !connections.selectionConnected()) {
        const AppLocalizations& texts = AppLocalizations::of();
        m_connectionInfo->setText((connections.selectionProbing() ? texts.connectingToRclone() : texts.rcloneNotReachable())
                                  + QStringLiteral(" (") + selected->remoteAddress + u')');
        return;
    }
    m_connectionInfo->setText(showCurrentConnectionInfo(selected));
}

void MainPage::resetAllTabs()
{
    PanelOperations& ops = m_context.panelOperations();
    for (int index = 0; index < m_viewCount; ++index) {
        if (ExplorerPanelView* panel = m_context.explorerSession().panels()[size_t(index)])
            ops.resetTabs(panel);
    }
}

void MainPage::reloadAllTabs()
{
    PanelOperations& ops = m_context.panelOperations();
    for (int index = 0; index < m_viewCount; ++index) {
        if (ExplorerPanelView* panel = m_context.explorerSession().panels()[size_t(index)])
            ops.reloadTabs(panel);
    }
}

QWidget* MainPage::buildMainViewContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mainViewContent"));
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(kContentMargin, 0, kContentMargin, kContentMargin);
    m_contentLayout->setSpacing(0);

    m_panelsRow = new QWidget;
    m_panelsRow->setObjectName(QStringLiteral("explorerPanels"));
    m_panelsLayout = new QHBoxLayout(m_panelsRow);
    m_panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panelsLayout->setSpacing(0);
    m_contentLayout->addWidget(m_panelsRow, 1);
    m_resizeHandle = buildResizeHandle();
    m_contentLayout->addWidget(m_resizeHandle);
    m_infoGap = new QWidget;
    m_infoGap->setFixedHeight(5);
    m_contentLayout->addWidget(m_infoGap);

    m_infoView = new InfoView(m_context);
    m_infoView->setOpenRemotes(
        [this](const QString& source, const QString& destination) { openSourceAndDestinationRemote(source, destination); });
    m_infoView->setOnToggleMaximized([this] { _toggleShellMaximized(); });
    m_contentLayout->addWidget(m_infoView);
    buildExplorerPanelView();
    applyInfoViewLayout();
    return content;
}

void MainPage::buildExplorerPanelView()
{
    if (!m_panelsLayout)
        return;
    // Everything after the first panel goes; a second panel is made anew when shown.
    while (m_panelsLayout->count() > 1) {
        QLayoutItem* item = m_panelsLayout->takeAt(m_panelsLayout->count() - 1);
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    auto& keys = m_context.explorerSession().panels();
    for (size_t index = 1; index < keys.size(); ++index)
        keys[index] = nullptr;
    QPointer<MainPage> self(this);
    for (int index = 0; index < m_viewCount; ++index) {
        if (index == 0 && m_panelsLayout->count() == 1)
            continue;
        if (index > 0)
            m_panelsLayout->addWidget(createDivider());
        auto* panel = new ExplorerPanelView(m_context, index == 0, index,
                                            [self, index](const TabDragData& data, int dropIndex) {
                                                if (self)
                                                    self->moveTabBetweenPanels(data, index, dropIndex);
                                            });
        keys[size_t(index)] = panel;
        m_panelsLayout->addWidget(panel, 1);
    }
}

QWidget* MainPage::createDivider()
{
    auto* divider = new QWidget;
    divider->setObjectName(QStringLiteral("panelDivider"));
    divider->setFixedWidth(11);
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(5, 0, 5, 0);
    auto* line = new QWidget;
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    line->setPalette(palette);
    row->addWidget(line);
    return divider;
}

QWidget* MainPage::buildResizeHandle()
{
    auto* handle = new ResizeHandle([this](double dy) { dragInfoViewHandle(dy); });
    handle->setObjectName(QStringLiteral("infoViewResizeHandle"));
    return handle;
}

void MainPage::dragInfoViewHandle(double dy)
{
    // From the height shown (a low window shows less than the height asked for), which the
    // panel keeps from then on.
    const double h = shownInfoViewHeight();
    const double windowHeight = window()->height();
    m_infoViewSized = true;
    m_infoViewHeight = h;
    if (!(h <= 110 && dy > 0) && !(h >= windowHeight - 400 && dy < 0))
        m_infoViewHeight = std::max(100.0, std::min(h - dy, windowHeight - 200));
    applyInfoViewLayout();
}

void MainPage::applyInfoViewLayout()
{
    m_infoView->setMaximized(m_isShellMaximized);
    m_panelsRow->setVisible(!m_isShellMaximized);
    m_resizeHandle->setVisible(!m_isShellMaximized);
    m_infoGap->setVisible(!m_isShellMaximized);
    if (m_isShellMaximized) {
        m_infoView->setMinimumHeight(0);
        m_infoView->setMaximumHeight(QWIDGETSIZE_MAX);
        m_contentLayout->setStretchFactor(m_infoView, 1);
    } else if (m_infoViewSized) {
        m_infoView->setFixedHeight(int(std::lround(m_infoViewHeight)));
        m_contentLayout->setStretchFactor(m_infoView, 0);
    } else {
        // Until the user sizes it, the panel takes the height it starts with where there is
        // room for it; on a low window it gives way, down to its own header row, so that the
        // file tables keep room for their least rows. Only its header counts towards the
        // page's least height, so a low window is never made taller by it.
        m_infoView->setMinimumHeight(m_infoView->headerHeight());
        m_infoView->setMaximumHeight(std::max(m_infoView->headerHeight(), int(std::lround(infoViewRoom()))));
        m_contentLayout->setStretchFactor(m_infoView, kFirstToGrow);
    }
}

double MainPage::infoViewRoom() const
{
    const QWidget* content = m_contentLayout->parentWidget();
    if (!content->isVisible())
        return m_infoViewHeight;
    const QMargins margins = m_contentLayout->contentsMargins();
    const int room = content->height() - margins.top() - margins.bottom() - m_resizeHandle->height()
                     - m_infoGap->height() - m_panelsRow->minimumSizeHint().height()
                     - (kRoomyTableRows - 1) * ExplorerListTable::kRowHeight;
    return std::min(m_infoViewHeight, double(room));
}

double MainPage::shownInfoViewHeight() const
{
    if (m_infoViewSized || !m_infoView->isVisible())
        return m_infoViewHeight;
    return m_infoView->height();
}

void MainPage::_toggleShellMaximized()
{
    m_isShellMaximized = !m_isShellMaximized;
    applyInfoViewLayout();
}
