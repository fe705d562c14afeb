#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

#include <vterm.h>

// A terminal-emulator view: an xterm-compatible screen (libvterm) drawn cell by cell, with
// scroll-back, a block cursor, text selection and the keyboard as input.
//
// It runs no program itself: `write` feeds it what a program printed, and what the user types
// or pastes comes out of `userInput`, ready for the program's terminal. A new view size is
// announced through `sizeChanged`.
//
// Mouse: drag with the left button to select; the right button copies the selection to the
// clipboard (and clears it) or, without a selection, pastes the clipboard's text. The wheel
// scrolls through the scroll-back.
class TerminalWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollbackLimit = 10000;
    static constexpr int kInitialColumns = 80;
    static constexpr int kInitialRows = 24;

    explicit TerminalWidget(QWidget* parent = nullptr, int scrollbackLimit = kScrollbackLimit);
    ~TerminalWidget() override;

    // Shows a program's output (with its escape sequences) on the screen.
    void write(const QString& text);
    // Sends text as if the user typed it (line feeds become carriage returns; wrapped in the
    // bracketed-paste marks when the program asked for them).
    void paste(const QString& text);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int cursorColumn() const;
    int cursorRow() const;
    // The cursor's row as shown: differs from cursorRow() while scrolled back, and lies
    // outside 0..rows()-1 when the cursor is scrolled out of view.
    int cursorViewRow() const { return cursorRow() + m_scrollOffset; }
    // The text of the columns [fromColumn, toColumn) of a screen row (-1: to the end), blank
    // cells as spaces.
    QString lineText(int row, int fromColumn = 0, int toColumn = -1) const;
    // The visible screen (without scroll-back), one line per row, trailing blanks removed.
    QString screenText() const;

    int scrollbackLines() const { return int(m_scrollback.size()); }
    // How many lines the view is scrolled back (0: the live screen).
    int scrollOffset() const { return m_scrollOffset; }
    void scrollTo(int offset);

    bool hasSelection() const;
    QString selectedText() const;
    void clearSelection();

    // The area of a cell in this widget, `viewRow` counted from the top of what is shown.
    QRectF cellRect(int column, int viewRow) const;
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QColor background();
    static QColor foreground();
    // The sixteen colours: black, red, green, yellow, blue, magenta, cyan, white, then bright.
    static QColor paletteColor(int index);

Q_SIGNALS:
    // Bytes for the program's terminal (UTF-8 text and escape sequences).
    void userInput(const QByteArray& bytes);
    void sizeChanged(int columns, int rows);
    void focusGained();
    void focusLost();

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A place in the scroll-back followed by the screen: line 0 is the oldest line kept.
    struct CellPosition {
        int line = 0;
        int column = 0;
        bool operator==(const CellPosition&) const = default;
        bool operator<(const CellPosition& other) const
        {
            return line != other.line ? line < other.line : column < other.column;
        }
    };

    static int onDamage(VTermRect rect, void* user);
    static int onMoveRect(VTermRect dest, VTermRect src, void* user);
    static int onMoveCursor(VTermPos pos, VTermPos oldPos, int visible, void* user);
    static int onSetTermProp(VTermProp prop, VTermValue* value, void* user);
    static int onPushLine(int columns, const VTermScreenCell* cells, void* user);
    static int onPopLine(int columns, VTermScreenCell* cells, void* user);
    static void onOutput(const char* bytes, size_t length, void* user);
    static const VTermScreenCallbacks* screenCallbacks();

    void updateMetrics();
    void applySize();
    VTermScreenCell cellAt(int line, int column) const;
    VTermScreenCell blankCell() const;
    QColor colorOf(const VTermColor& color, bool foreground) const;
    static QString cellText(const VTermScreenCell& cell);
    QString textOfLine(int line, int fromColumn, int toColumn) const;
    CellPosition positionAt(const QPointF& point) const;
    bool isSelected(int line, int column) const;
    void typed();

    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    VTermState* m_state = nullptr;
    int m_columns = kInitialColumns;
    int m_rows = kInitialRows;
    int m_scrollbackLimit;
    std::deque<std::vector<VTermScreenCell>> m_scrollback;
    int m_scrollOffset = 0;
    bool m_cursorVisible = true;
    bool m_altScreen = false;
    bool m_shownOnce = false;

    QFont m_font;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_baseline = 12;

    std::optional<CellPosition> m_selectionAnchor;
    std::optional<CellPosition> m_selectionEnd;
    bool m_selecting = false;
};
