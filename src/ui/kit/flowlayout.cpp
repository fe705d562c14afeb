/*
 * Breaks a list of entries into lines and places them. linesIn() does the breaking for a given
 * width without margins; heightForWidth(), sizeHint() and setGeometry() all go through it, so the
 * height promised for a width matches the lines later placed in it. Widths inside a line are
 * counted with the least gap, and setGeometry() alone hands out what is left over. Entries are
 * referred to by their index in m_entries, so lines hold good only until that list changes.
 */
#include "kit/flowlayout.h"

#include <QSet>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>
#include <utility>

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and takeAt() passes that ownership to the caller. Deleting a
    // widget's item leaves the widget itself alone.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addSeparator(QWidget* widget)
{
    // QLayout::addWidget() would do this reparenting too, but it ends in addItem(), which records
    // the entry as an ordinary item.
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), true});
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_entries.append({item, false});
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_entries.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem* item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // linesIn() wants the width inside the margins, and heightOf() adds the top and bottom ones
    // back.
    return heightOf(linesIn(width - margins.left() - margins.right()));
}

QSize FlowLayout::minimumSize() const
{
    // The widest item whole, on a line of its own.
    QSize least;
    for (const Entry& entry : m_entries) {
        // Separators don't count here, since a group on a line of its own goes without one.
        if (!entry.item->isEmpty() && !entry.separator)
            least = least.expandedTo(entry.item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return least.grownBy(margins);
}

QSize FlowLayout::sizeHint() const
{
    // Every item on one line.
    const QList<Line> lines = linesIn(QWIDGETSIZE_MAX);
    const QMargins margins = contentsMargins();
    return QSize(lines.isEmpty() ? 0 : lines.first().width, lines.isEmpty() ? 0 : lines.first().height)
        .grownBy(margins);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QList<Line> lines = linesIn(area.width());
    QSet<int> placed;
    int y = area.top();
    for (const Line& line : lines) {
        // The room the line leaves goes evenly into the gaps between its entries.
        const int gaps = int(line.entries.size()) - 1;
        // An item wider than the area is cut to it by widthOf(), so this is zero or more; the
        // clamp also covers an area of negative width.
        const int spare = std::max(0, area.width() - line.width);
        int x = area.left();
        for (int at = 0; at <= gaps; ++at) {
            const int index = line.entries.at(at);
            QLayoutItem* item = m_entries.at(index).item;
            const int width = widthOf(index, area.width());
            const int height = std::min(item->sizeHint().height(), line.height);
            item->setGeometry(QRect(x, y + (line.height - height) / 2, width, height));
            placed.insert(index);
            // Dividing running totals rather than the share itself loses nothing to rounding: a
            // spare of 10 over 3 gaps gives 3, 3 and 4, so the last entry ends at the right edge.
            // The condition also keeps a lone entry, with no gaps, from dividing by zero.
            if (at < gaps)
                x += width + gap() + spare * (at + 1) / gaps - spare * at / gaps;
        }
        y += line.height + m_lineSpacing;
    }
    // A separator at the start or the end of a line takes no room: it goes out of sight, left
    // of the layout's rectangle (a widget cannot be made smaller than its least size).
    for (int index = 0; index < m_entries.size(); ++index) {
        QLayoutItem* item = m_entries.at(index).item;
        if (m_entries.at(index).separator && !placed.contains(index)) {
            const QSize size = item->sizeHint();
            item->setGeometry(QRect(QPoint(rect.left() - size.width() - 1, rect.top()), size));
        }
    }
}

int FlowLayout::gap() const
{
    // A layout's spacing can be negative when none is set; that counts as no gap.
    return std::max(0, spacing());
}

int FlowLayout::widthOf(int entry, int width) const
{
    return std::min(m_entries.at(entry).item->sizeHint().width(), width);
}

int FlowLayout::heightOf(const QList<Line>& lines) const
{
    int height = 0;
    for (const Line& line : lines)
        height += line.height;
    if (!lines.isEmpty())
        height += m_lineSpacing * int(lines.size() - 1);
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}

// Collects the groups first, then fits them to lines. With a gap of 10, items of 30 and 30, a
// separator of 2 and another item of 30, the first group takes 70 and joining the second needs 70
// + 10 + 12 + 30 = 122. In a width of 130 they share a line; in 100 the second starts a new one
// and the separator is dropped.
QList<FlowLayout::Line> FlowLayout::linesIn(int width) const
{
    // The groups of items between the separators shown, each with the separator before it.
    struct Group {
        int separator = -1;
        QList<int> items;
        int width = 0;
    };
    QList<Group> groups(1);
    for (int index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries.at(index);
        // Items of hidden widgets take no room and don't appear in a line.
        if (entry.item->isEmpty())
            continue;
        if (entry.separator) {
            // A separator opens a group only after an item, so a leading one is dropped and of
            // several in a row the first is kept. A trailing one leaves an empty group, skipped
            // below.
            if (!groups.last().items.isEmpty())
                groups.append(Group{index, {}, 0});
            continue;
        }
        Group& group = groups.last();
        group.width += (group.items.isEmpty() ? 0 : gap()) + widthOf(index, width);
        group.items.append(index);
    }

    QList<Line> lines;
    Line line;
    const auto add = [&line](int index, int needed, int height) {
        line.entries.append(index);
        line.width += needed;
        line.height = std::max(line.height, height);
    };
    const auto heightOfEntry = [this](int index) { return m_entries.at(index).item->sizeHint().height(); };
    for (const Group& group : std::as_const(groups)) {
        if (group.items.isEmpty())
            continue;
        // A group shares the line with the one before where both fit, after the separator;
        // else it starts a line of its own.
        if (!line.entries.isEmpty()) {
            const int separatorWidth = group.separator >= 0 ? widthOf(group.separator, width) + gap() : 0;
            if (line.width + gap() + separatorWidth + group.width <= width) {
                if (group.separator >= 0)
                    add(group.separator, gap() + widthOf(group.separator, width), heightOfEntry(group.separator));
                for (int at = 0; at < group.items.size(); ++at) {
                    const int index = group.items.at(at);
                    add(index, gap() + widthOf(index, width), heightOfEntry(index));
                }
                continue;
            }
            lines.append(line);
            line = Line();
        }
        // A group wider than a line takes as many of its items to each line as fit.
        for (const int index : group.items) {
            const int own = widthOf(index, width);
            // In a width of 100 with a gap of 10, three items of 40 split after the second: 40,
            // then 90, then 140 would be too much. The line left open at the end may still take
            // the next group.
            if (!line.entries.isEmpty() && line.width + gap() + own > width) {
                lines.append(line);
                line = Line();
            }
            add(index, (line.entries.isEmpty() ? 0 : gap()) + own, heightOfEntry(index));
        }
    }
    if (!line.entries.isEmpty())
        lines.append(line);
    return lines;
}
