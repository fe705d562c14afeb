#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in lines from left to right, as many to a line as its width holds, and
// carries the rest to the next line: a row of buttons that keeps every button whole in a
// narrow window rather than cutting it or scrolling it sideways. A separator (a divider)
// splits the items into groups: a group that does not fit beside the one before starts a new
// line whole, the separator left out, and only a group wider than a line is split. Each line
// spreads its items evenly across the width (the first at the left edge, the last at the
// right edge); an item alone on its line stays at the left.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    // Adds `widget` as a separator.
    void addSeparator(QWidget* widget);
    // The space between two lines (the layout's spacing between items of a line).
    void setLineSpacing(int spacing) { m_lineSpacing = spacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        bool separator;
    };
    // A line: the entries it holds (its items with the separators between them), the width
    // they take at the least gaps and the height of the tallest.
    struct Line {
        QList<int> entries;
        int width = 0;
        int height = 0;
    };

    // The lines of the items shown, in a width of `width` (margins left out).
    QList<Line> linesIn(int width) const;
    // The width an entry takes in a width of `width`: its preferred one, at most all of it.
    int widthOf(int entry, int width) const;
    int gap() const;
    // The height the lines take with the space between them and the margins.
    int heightOf(const QList<Line>& lines) const;

    QList<Entry> m_entries;
    int m_lineSpacing = 8;
};
