#include "kit/windowfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace windowfit {

namespace {

// How deep layouts nest between a window and the part of it that changed, at most.
constexpr int kLayoutLevels = 12;
// The property that marks the scroll area holding a window's whole content.
constexpr char kWindowContent[] = "windowfitContent";

// Sizes and places a window when it is first shown, over the window it belongs to, and
// keeps it on the screen when it grows later (a list that fills, a longer text).
class KeepOnScreen : public QObject {
public:
    KeepOnScreen(QWidget* window, const QWidget* over)
        : QObject(window), m_window(window), m_over(over ? over->window() : nullptr)
    {
        setObjectName(QStringLiteral("keepOnScreen"));
        window->installEventFilter(this);
    }

    static KeepOnScreen* of(const QWidget* window)
    {
        return window->findChild<KeepOnScreen*>(QStringLiteral("keepOnScreen"), Qt::FindDirectChildrenOnly);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show && !m_placed) {
            place();
            m_placed = true;
            m_margins = margins();
        } else if (event->type() == QEvent::Resize && m_placed && m_window->isVisible()) {
            // A window that grows or shrinks by itself (a column that appears, results that
            // replace a busy indicator) keeps its centre; one the user sizes by its frame keeps
            // the edges the user did not drag.
            if (!event->spontaneous() && !m_creatorPlaced)
                keepCentre(static_cast<QResizeEvent*>(event)->oldSize());
            keepInside();
        } else if (event->type() == QEvent::Move && m_placed && m_window->isVisible() && margins() != m_margins) {
            // The window manager has framed the window (a title bar, borders) since it was
            // placed: the frame too goes inside the screen.
            m_margins = margins();
            keepInside();
        }
        return false;
    }

private:
    QSize margins() const { return frameOf(m_window).size() - m_window->size(); }

    // Moves the window so that its centre is where the centre of its frame of `oldSize` was.
    void keepCentre(QSize oldSize)
    {
        if (!oldSize.isValid() || oldSize == m_window->size())
            return;
        const QRect frame = frameOf(m_window);
        const QSize margins = frame.size() - m_window->size();
        const QRect before(frame.topLeft(), oldSize + margins);
        QRect after(QPoint(), frame.size());
        after.moveCenter(before.center());
        if (after.topLeft() != frame.topLeft())
            m_window->move(after.topLeft());
    }

    void keepInside()
    {
        const QRect area = availableArea(m_window);
        if (!area.isValid())
            return;
        const QRect frame = frameOf(m_window);
        // A frame larger than the screen: the window gives up the excess (its content scrolls).
        const QSize excess = (frame.size() - area.size()).expandedTo(QSize(0, 0));
        if (excess.width() > 0 || excess.height() > 0) {
            const QSize smaller = m_window->size() - excess;
            if (smaller != m_window->size() && smaller.expandedTo(m_window->minimumSize()) != m_window->size()) {
                m_window->resize(smaller);
                return;  // its resize comes back here
            }
        }
        const QRect kept = keptWithin(frame, area);
        if (kept.topLeft() != frame.topLeft())
            m_window->move(kept.topLeft());
    }

    void place()
    {
        // The size the window took while hidden (its adjustSize() on show) has not reached the
        // native window yet: it still has the size it was made with (640 x 480), and a move
        // alone would send that size to the window system (and Qt sends the right one only
        // after the map request). A window manager may keep the stale size.
        if (QWindow* native = m_window->windowHandle(); native && native->geometry() != m_window->geometry())
            native->setGeometry(m_window->geometry());
        // The window it belongs to, when that is shown; else the screen.
        const QWidget* over = m_over && m_over->isVisible() && m_over != m_window ? m_over.data() : nullptr;
        const QRect area = availableArea(over ? over : m_window.data());
        if (!area.isValid())
            return;
        // The room inside the window's frame (a frameless window has none).
        const QSize margins = this->margins();
        const QSize room = area.size() - margins;
        // A window nobody sized took QWidget::adjustSize()'s size, which stops at two thirds of
        // the screen: it gets the size its layout asks for, as far as the screen has room. A
        // window sized by its creator keeps that size, grown where its content asks for more,
        // so that nothing in it scrolls while the screen has room.
        const QSize hint = m_window->sizeHint();
        const QSize wanted = (m_window->testAttribute(Qt::WA_Resized) ? m_window->size().expandedTo(hint)
                                                                      : hint.expandedTo(m_window->size()))
                                 .boundedTo(m_window->maximumSize());
        const QSize size = wanted.boundedTo(room).expandedTo(m_window->minimumSize().boundedTo(room));
        if (size != m_window->size())
            m_window->resize(size);
        // Its layout sets the least size it needs at that width now, not once the window is on
        // the screen: the window is mapped with its final size and place. A window manager
        // framing a window as it maps it may drop a change asked for meanwhile, or report the
        // window's place from before that change. The least height of a layout whose height
        // follows its width (wrapped text, a row of buttons that takes a second line) is the
        // one it needs at that width, which the layout's least size leaves out.
        if (QLayout* layout = m_window->layout()) {
            layout->activate();
            QSize settled = m_window->size();
            if (layout->hasHeightForWidth())
                settled.setHeight(std::max(settled.height(), layout->totalMinimumHeightForWidth(settled.width())));
            settled = settled.boundedTo(room);
            if (settled != m_window->size())
                m_window->resize(settled);
        }
        // A window its creator has placed (a sheet at a window's edge) keeps its place as far as
        // the screen allows; any other opens centred.
        const QSize frame = m_window->size() + margins;
        m_creatorPlaced = m_window->testAttribute(Qt::WA_Moved);
        if (m_creatorPlaced)
            m_window->move(keptWithin(QRect(frameOf(m_window).topLeft(), frame), area).topLeft());
        else
            m_window->move(centredWithin(frame, over ? frameOf(over) : QRect(), area).topLeft());
    }

    QPointer<QWidget> m_window;
    QPointer<const QWidget> m_over;
    bool m_placed = false;
    // Placed by its creator (a sheet at a window's edge): it keeps its place as it grows.
    bool m_creatorPlaced = false;
    QSize m_margins;
};

// Asks its window for the room its content wants and scrolls where it gets less.
class ContentScrollArea : public QScrollArea {
public:
    explicit ContentScrollArea(QWidget* content)
    {
        setProperty(kWindowContent, true);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(content);
        // The window's own background shows through.
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // A content of a set size (setFixedSize, setMinimumSize) asks for that size.
        const QWidget* content = widget();
        return content->sizeHint()
            .expandedTo(content->minimumSizeHint())
            .expandedTo(content->minimumSize())
            .boundedTo(content->maximumSize());
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    // Wrapped text in the content keeps the height it needs at the width it gets; a content
    // that asks for more (a box of a set height) keeps that. A window whose layout has this
    // takes its height from here, not from sizeHint().
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        if (!widget())
            return QScrollArea::heightForWidth(width);
        return std::max(widget()->heightForWidth(width), sizeHint().height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The content's new size reaches the window's layout.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// Asks for a preferred size in place of its content's.
class PreferredSizeHolder : public QWidget {
public:
    PreferredSizeHolder(QWidget* content, QSize preferred) : m_preferred(preferred)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

    QSize sizeHint() const override
    {
        const QSize content = QWidget::sizeHint();
        return QSize(m_preferred.width() > 0 ? m_preferred.width() : content.width(),
                     m_preferred.height() > 0 ? m_preferred.height() : content.height());
    }

private:
    QSize m_preferred;
};

} // namespace

QRect frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    return frame.contains(window->geometry()) ? frame : window->geometry();
}

QRect availableArea(const QWidget* anchor)
{
    QScreen* screen = anchor ? anchor->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize fittedSize(QSize preferred, const QWidget* anchor)
{
    const QRect area = availableArea(anchor);
    return area.isValid() ? preferred.boundedTo(area.size()) : preferred;
}

QRect keptWithin(QRect frame, const QRect& area)
{
    if (!area.isValid())
        return frame;
    frame.setSize(frame.size().boundedTo(area.size()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

QRect centredWithin(QSize size, const QRect& over, const QRect& area)
{
    QRect placed(QPoint(), area.isValid() ? size.boundedTo(area.size()) : size);
    placed.moveCenter(over.isValid() ? over.center() : area.center());
    return keptWithin(placed, area);
}

void fitOnShow(QWidget* window, const QWidget* over)
{
    if (!KeepOnScreen::of(window))
        new KeepOnScreen(window, over);
}

bool isWindowContent(const QWidget* widget)
{
    return widget && widget->property(kWindowContent).toBool();
}

QWidget* preferring(QWidget* content, QSize preferred)
{
    return new PreferredSizeHolder(content, preferred);
}

QScrollArea* scrolling(QWidget* content)
{
    return new ContentScrollArea(content);
}

void fitToContent(QWidget* window, const QWidget* over)
{
    // A part shown, hidden or added just before reaches the window's size hint only once the
    // layouts between them have run, one level of nesting for each round of posted requests
    // (a layout that runs asks its parent's to run next): they run now.
    for (int level = 0; level < kLayoutLevels; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect area = availableArea(over ? over : window);
    const QRect frame = frameOf(window);
    const QSize margins = frame.size() - window->size();
    const QSize wanted = window->sizeHint().expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
    const QSize size = area.isValid() ? wanted.boundedTo(area.size() - margins) : wanted;
    if (size == window->size())
        return;
    window->resize(size);
    // A shown window keeps its centre where it was (over the window it belongs to), as far as
    // the screen lets it.
    if (window->isVisible() && window->isWindow())
        window->move(centredWithin(size + margins, frame, area).topLeft());
}

} // namespace windowfit
