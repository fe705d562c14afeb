/*
 * Connects a libvterm terminal to a Qt widget. Program output goes through write into libvterm,
 * whose callbacks update the scroll-back, the cursor and screen flags and request a repaint;
 * paintEvent then reads the cells back through cellAt. Keys travel the other way: libvterm encodes
 * them, and onOutput passes the bytes on as userInput, while plain control bytes and pasted text
 * are emitted directly. Painting, selection and text extraction share one line numbering, in which
 * the stored lines come first and the live screen follows. Code that adds or removes stored lines
 * therefore has to keep the scroll offset in step with them.
 */
#include "info/terminalwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMarginLeft = 10;
constexpr int kMarginRight = 10;
constexpr int kMarginTop = 8;
constexpr int kMarginBottom = 10;
constexpr int kWheelLines = 3;
// libvterm puts this value into the first character of the cell to the right of a double-width
// character. Such a cell has no text of its own and is skipped when drawing and when reading text.
constexpr uint32_t kWideCharContinuation = 0xFFFFFFFFu;

constexpr QRgb kPalette[16] = {0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC,
                               0xFF11A8CD, 0xFFE5E5E5, 0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543,
                               0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF};
constexpr QRgb kBackground = 0xFF1E1E1E;
constexpr QRgb kForeground = 0xFFCCCCCC;
constexpr QRgb kSelection = 0xFF264F78;

VTermColor vtermColor(QRgb rgb)
{
    VTermColor color;
    vterm_color_rgb(&color, uint8_t(qRed(rgb)), uint8_t(qGreen(rgb)), uint8_t(qBlue(rgb)));
    return color;
}

// Translates only Shift, Alt and Ctrl; other Qt modifiers, such as Meta and the keypad flag, are
// dropped.
VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers)
{
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return VTermModifier(result);
}

// Returns VTERM_KEY_NONE for keys that produce ordinary text, which tells keyPressEvent to go on
// to its control-byte and text steps.
VTermKey keyOf(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Qt reports Shift+Tab as a key of its own. Both become Tab here, and keyPressEvent adds
        // the Shift back.
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    // Function keys count from 1 in libvterm: F5 gives 4 + 1 = 5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

// The control byte of Ctrl with a key, as terminals send it; -1 when the key has none.
int controlByteOf(int key)
{
    // Ctrl+A is 1, Ctrl+C is 3 and Ctrl+Z is 26.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
        // Zero is a real byte to send, so callers must test for >= 0 and not for non-zero.
        return '\0';
    case Qt::Key_BracketLeft:
        return '\x1b';
    case Qt::Key_Backslash:
        return '\x1c';
    case Qt::Key_BracketRight:
        return '\x1d';
    case Qt::Key_AsciiCircum:
        return '\x1e';
    case Qt::Key_Underscore:
        return '\x1f';
    default:
        return -1;
    }
}

} // namespace

// Builds the libvterm instance at the initial 80 by 24 cells; applySize adapts it once the widget
// has a size. A negative scroll-back limit counts as 0, which turns the scroll-back off.
TerminalWidget::TerminalWidget(QWidget* parent, int scrollbackLimit)
    : QWidget(parent), m_scrollbackLimit(qMax(0, scrollbackLimit))
{
    setObjectName(QStringLiteral("terminalView"));
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that paintEvent covers the whole widget, so the full fill at its start must
    // stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this attribute Qt sends no input-method events, and composed text would not reach
    // inputMethodEvent.
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);

    m_font = QFont(QStringLiteral("monospace"));
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    m_font.setPointSizeF(13);
    updateMetrics();

    // libvterm takes the rows before the columns, the reverse of the order in sizeChanged.
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &TerminalWidget::onOutput, this);
    m_state = vterm_obtain_state(m_vterm);
    m_screen = vterm_obtain_screen(m_vterm);
    vterm_screen_set_callbacks(m_screen, screenCallbacks(), this);
    // Damage is collected and merged, scrolling included, until it is flushed. That is why write
    // and applySize call vterm_screen_flush_damage.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    // Lets programs switch to the alternate screen; onSetTermProp then records the switch in
    // m_altScreen.
    vterm_screen_enable_altscreen(m_screen, 1);
    const VTermColor foregroundColor = vtermColor(kForeground);
    const VTermColor backgroundColor = vtermColor(kBackground);
    vterm_state_set_default_colors(m_state, &foregroundColor, &backgroundColor);
    for (int index = 0; index < 16; ++index) {
        const VTermColor color = vtermColor(kPalette[index]);
        vterm_state_set_palette_color(m_state, index, &color);
    }
    // The reset comes last, so that the screen starts out with the callbacks, default colours and
    // palette already set.
    vterm_screen_reset(m_screen, 1);
}

TerminalWidget::~TerminalWidget()
{
    // This also frees the state and the screen, which belong to the VTerm and must not be freed on
    // their own.
    vterm_free(m_vterm);
}

QColor TerminalWidget::background()
{
    return QColor::fromRgba(kBackground);
}

QColor TerminalWidget::foreground()
{
    return QColor::fromRgba(kForeground);
}

QColor TerminalWidget::paletteColor(int index)
{
    // An index outside 0 to 15 gives an invalid QColor.
    return index >= 0 && index < 16 ? QColor::fromRgba(kPalette[index]) : QColor();
}

// --- Screen -------------------------------------------------------------------------------

void TerminalWidget::write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The callbacks run inside this call. When the program's output contains a query, such as one
    // for the cursor position, libvterm's answer is emitted through userInput before write
    // returns.
    vterm_input_write(m_vterm, bytes.constData(), size_t(bytes.size()));
    vterm_screen_flush_damage(m_screen);
    update();
}

void TerminalWidget::paste(const QString& text)
{
    if (text.isEmpty())
        return;
    QString input = text;
    // The pairs have to go first: replacing single line feeds first would turn "a\r\nb" into
    // "a\r\rb", two Enter presses instead of one.
    input.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    input.replace(u'\n', u'\r');
    // In bracketed-paste mode this emits the opening mark through onOutput at once, so the start,
    // the text and the end must stay in this order.
    vterm_keyboard_start_paste(m_vterm);
    Q_EMIT userInput(input.toUtf8());
    vterm_keyboard_end_paste(m_vterm);
    typed();
}

int TerminalWidget::cursorColumn() const
{
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    return position.col;
}

int TerminalWidget::cursorRow() const
{
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    return position.row;
}

// Rows count from the top of the live screen and do not depend on how far the view is scrolled
// back. A row outside the screen gives an empty string, and columns are clamped to the width.
QString TerminalWidget::lineText(int row, int fromColumn, int toColumn) const
{
    if (row < 0 || row >= m_rows)
        return {};
    const int to = toColumn < 0 ? m_columns : std::clamp(toColumn, 0, m_columns);
    return textOfLine(scrollbackLines() + row, std::clamp(fromColumn, 0, m_columns), to);
}

QString TerminalWidget::screenText() const
{
    QStringList lines;
    for (int row = 0; row < m_rows; ++row) {
        QString line = lineText(row);
        while (line.endsWith(u' '))
            line.chop(1);
        lines.append(line);
    }
    return lines.join(u'\n');
}

void TerminalWidget::scrollTo(int offset)
{
    // The offset cannot go past the oldest stored line: with 50 lines stored, a request for 60
    // ends at 50.
    const int clamped = std::clamp(offset, 0, scrollbackLines());
    if (clamped == m_scrollOffset)
        return;
    m_scrollOffset = clamped;
    update();
}

// Joins the cells of one line in the shared numbering. A double-width character takes two columns
// but is added once, so positions in the string need not equal column numbers.
QString TerminalWidget::textOfLine(int line, int fromColumn, int toColumn) const
{
    QString text;
    for (int column = fromColumn; column < toColumn; ++column) {
        const VTermScreenCell cell = cellAt(line, column);
        if (cell.chars[0] == kWideCharContinuation)
            continue;
        text += cellText(cell);
    }
    return text;
}

QString TerminalWidget::cellText(const VTermScreenCell& cell)
{
    if (cell.chars[0] == 0)
        return QStringLiteral(" ");
    QString text;
    // A cell can hold a base character followed by combining marks. The list ends at the first
    // zero, or at the array's end when all places are taken.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        const char32_t codePoint = cell.chars[i];
        text += QString::fromUcs4(&codePoint, 1);
    }
    return text;
}

// Stands in for cells that are not stored. The default-colour flags are added after vtermColor has
// set the type, so that colorOf treats the cell like an untouched one.
VTermScreenCell TerminalWidget::blankCell() const
{
    VTermScreenCell cell = {};
    cell.width = 1;
    cell.fg = vtermColor(kForeground);
    cell.fg.type |= VTERM_COLOR_DEFAULT_FG;
    cell.bg = vtermColor(kBackground);
    cell.bg.type |= VTERM_COLOR_DEFAULT_BG;
    return cell;
}

VTermScreenCell TerminalWidget::cellAt(int line, int column) const
{
    if (line < 0 || column < 0 || column >= m_columns)
        return blankCell();
    if (line < scrollbackLines()) {
        const std::vector<VTermScreenCell>& cells = m_scrollback[size_t(line)];
        // Stored lines are shorter than the view when their trailing blanks were cut or when the
        // view has since grown wider.
        return size_t(column) < cells.size() ? cells[size_t(column)] : blankCell();
    }
    const int row = line - scrollbackLines();
    if (row >= m_rows)
        return blankCell();
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell))
        return blankCell();
    return cell;
}

QColor TerminalWidget::colorOf(const VTermColor& color, bool foreground) const
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) && foreground)
        return QColor::fromRgba(kForeground);
    if (VTERM_COLOR_IS_DEFAULT_BG(&color) && !foreground)
        return QColor::fromRgba(kBackground);
    // The conversion works in place, so it is done on a copy. It turns a palette index into RGB,
    // after which the rgb fields can be read.
    VTermColor rgb = color;
    vterm_screen_convert_color_to_rgb(m_screen, &rgb);
    return QColor(rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue);
}

// --- libvterm callbacks ---------------------------------------------------------------------

int TerminalWidget::onDamage(VTermRect, void* user)
{
    // `user` is the widget given at registration. The damaged area is ignored and the whole widget
    // is repainted; Qt merges repeated update() calls into one paint event.
    static_cast<TerminalWidget*>(user)->update();
    return 1;
}

int TerminalWidget::onMoveRect(VTermRect, VTermRect, void* user)
{
    static_cast<TerminalWidget*>(user)->update();
    return 1;
}

int TerminalWidget::onMoveCursor(VTermPos, VTermPos, int visible, void* user)
{
    auto* self = static_cast<TerminalWidget*>(user);
    // libvterm hands the visibility over with each move, so this flag is set here as well as in
    // onSetTermProp.
    self->m_cursorVisible = visible != 0;
    self->update();
    return 1;
}

int TerminalWidget::onSetTermProp(VTermProp prop, VTermValue* value, void* user)
{
    auto* self = static_cast<TerminalWidget*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->m_cursorVisible = value->boolean != 0;
        break;
    case VTERM_PROP_ALTSCREEN:
        self->m_altScreen = value->boolean != 0;
        break;
    default:
        break;
    }
    self->update();
    return 1;
}

// Receives the top line when it scrolls off the screen and stores a copy. It returns 0 when the
// scroll-back is turned off, as the line was not taken.
int TerminalWidget::onPushLine(int columns, const VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<TerminalWidget*>(user);
    if (self->m_scrollbackLimit == 0)
        return 0;
    // Trailing empty cells are cut to save memory, as cellAt fills them in again. Cells with a
    // background colour or reverse video are kept because they show even without text.
    std::vector<VTermScreenCell> line(cells, cells + columns);
    while (!line.empty() && line.back().chars[0] == 0 && VTERM_COLOR_IS_DEFAULT_BG(&line.back().bg)
           && !line.back().attrs.reverse)
        line.pop_back();
    self->m_scrollback.push_back(std::move(line));
    // Keep a scrolled-back view on the same lines.
    if (self->m_scrollOffset > 0)
        ++self->m_scrollOffset;
    if (self->scrollbackLines() > self->m_scrollbackLimit) {
        self->m_scrollback.pop_front();
        // Every kept line moved up by one.
        for (std::optional<CellPosition>* position : {&self->m_selectionAnchor, &self->m_selectionEnd}) {
            if (*position)
                --(*position)->line;
        }
        // If either end pointed into the dropped line, the whole selection goes, so no negative
        // line number remains.
        if ((self->m_selectionAnchor && self->m_selectionAnchor->line < 0)
            || (self->m_selectionEnd && self->m_selectionEnd->line < 0))
            self->clearSelection();
    }
    // At the limit, a view already at the oldest line cannot move back further, so the offset
    // raised above is cut to the stored count.
    self->m_scrollOffset = std::min(self->m_scrollOffset, self->scrollbackLines());
    return 1;
}

// Gives the newest stored line back to libvterm, which asks for it when the screen grows taller.
// Returning 0 says that there is none.
int TerminalWidget::onPopLine(int columns, VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<TerminalWidget*>(user);
    if (self->m_scrollback.empty())
        return 0;
    const std::vector<VTermScreenCell>& line = self->m_scrollback.back();
    // All the requested cells must be filled, whatever the stored length. This has to happen
    // before pop_back, because `line` refers to the element being removed.
    for (int column = 0; column < columns; ++column)
        cells[column] = size_t(column) < line.size() ? line[size_t(column)] : self->blankCell();
    self->m_scrollback.pop_back();
    self->m_scrollOffset = std::min(self->m_scrollOffset, self->scrollbackLines());
    return 1;
}

void TerminalWidget::onOutput(const char* bytes, size_t length, void* user)
{
    // The QByteArray copies the bytes, so a receiver can keep them after libvterm reuses its
    // buffer.
    Q_EMIT static_cast<TerminalWidget*>(user)->userInput(QByteArray(bytes, qsizetype(length)));
}

const VTermScreenCallbacks* TerminalWidget::screenCallbacks()
{
    // libvterm keeps the pointer and not a copy, so the table must outlive the terminals; a static
    // does. Callbacks left null are skipped.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c = {};
        c.damage = &TerminalWidget::onDamage;
        c.moverect = &TerminalWidget::onMoveRect;
        c.movecursor = &TerminalWidget::onMoveCursor;
        c.settermprop = &TerminalWidget::onSetTermProp;
        c.sb_pushline = &TerminalWidget::onPushLine;
        c.sb_popline = &TerminalWidget::onPopLine;
        return c;
    }();
    return &callbacks;
}

// --- Geometry -------------------------------------------------------------------------------

void TerminalWidget::updateMetrics()
{
    const QFontMetricsF metrics(m_font);
    // Whole pixels keep the columns evenly spaced, and the minimum of 1 prevents a division by
    // zero in applySize and positionAt.
    m_cellWidth = qMax(1.0, qreal(qRound(metrics.horizontalAdvance(QLatin1Char('M')))));
    // A line is 1.2 times the font's size, and never less than the font's own line.
    const qreal lineHeight = qMax(metrics.height(), QFontInfo(m_font).pixelSize() * 1.2);
    m_cellHeight = std::ceil(lineHeight);
    // Centres the font's line in the cell. With a font height of 17, an ascent of 13 and a pixel
    // size of 17, the line is 20.4, the cell 21 and the baseline 2 + 13 = 15.
    m_baseline = (m_cellHeight - metrics.height()) / 2 + metrics.ascent();
}

QRectF TerminalWidget::cellRect(int column, int viewRow) const
{
    return QRectF(kMarginLeft + column * m_cellWidth, kMarginTop + viewRow * m_cellHeight, m_cellWidth, m_cellHeight);
}

QSize TerminalWidget::sizeHint() const
{
    return QSize(int(kInitialColumns * m_cellWidth) + kMarginLeft + kMarginRight,
                 int(kInitialRows * m_cellHeight) + kMarginTop + kMarginBottom);
}

QSize TerminalWidget::minimumSizeHint() const
{
    return QSize(int(m_cellWidth) + kMarginLeft + kMarginRight, int(m_cellHeight) + kMarginTop + kMarginBottom);
}

void TerminalWidget::applySize()
{
    // Only whole cells count: a width of 824 less 20 for the margins, at 8 per cell, is 100.5 and
    // gives 100 columns. At least one cell remains, even in a widget smaller than its margins.
    const int columns = qMax(1, int((width() - kMarginLeft - kMarginRight) / m_cellWidth));
    const int rows = qMax(1, int((height() - kMarginTop - kMarginBottom) / m_cellHeight));
    // A resize within the same cell count emits nothing. This includes a first size of exactly 80
    // by 24, so listeners have to start from the initial size.
    if (columns == m_columns && rows == m_rows)
        return;
    m_columns = columns;
    m_rows = rows;
    // The selection's lines and columns belong to the old layout, so it is dropped before libvterm
    // moves lines between screen and scroll-back.
    clearSelection();
    vterm_set_size(m_vterm, rows, columns);
    vterm_screen_flush_damage(m_screen);
    m_scrollOffset = std::min(m_scrollOffset, scrollbackLines());
    update();
    Q_EMIT sizeChanged(columns, rows);
}

void TerminalWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySize();
}

void TerminalWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus is taken only the first time, so showing the widget again leaves it where it is.
    if (!m_shownOnce) {
        m_shownOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

// --- Painting -------------------------------------------------------------------------------

void TerminalWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
    const int firstLine = scrollbackLines() - m_scrollOffset;
    const int cursorLine = scrollbackLines() + cursorRow();
    const int cursorCol = cursorColumn();
    const bool focused = hasFocus();

    for (int viewRow = 0; viewRow < m_rows; ++viewRow) {
        const int line = firstLine + viewRow;
        for (int column = 0; column < m_columns; ++column) {
            const VTermScreenCell cell = cellAt(line, column);
            if (cell.chars[0] == kWideCharContinuation)
                continue;
            QColor foregroundColor = colorOf(cell.fg, true);
            QColor backgroundColor = colorOf(cell.bg, false);
            // The order of these steps sets the priority: reverse video swaps the cell's own
            // colours, the selection replaces the background, and a focused cursor replaces both.
            if (cell.attrs.reverse)
                std::swap(foregroundColor, backgroundColor);
            if (isSelected(line, column))
                backgroundColor = QColor::fromRgba(kSelection);
            const bool cursorHere = m_cursorVisible && line == cursorLine && column == cursorCol;
            if (cursorHere && focused) {
                backgroundColor = QColor::fromRgba(kForeground);
                foregroundColor = QColor::fromRgba(kBackground);
            }
            QRectF area = cellRect(column, viewRow);
            // A double-width character covers two cells, the second of which was skipped above as
            // a continuation.
            area.setWidth(m_cellWidth * qMax(1, int(cell.width)));
            if (backgroundColor != QColor::fromRgba(kBackground))
                painter.fillRect(area, backgroundColor);
            if (cell.chars[0] != 0 && cell.chars[0] != uint32_t(' ')) {
                QFont font = m_font;
                font.setBold(cell.attrs.bold);
                font.setItalic(cell.attrs.italic);
                font.setUnderline(cell.attrs.underline != VTERM_UNDERLINE_OFF);
                font.setStrikeOut(cell.attrs.strike);
                painter.setFont(font);
                painter.setPen(foregroundColor);
                painter.drawText(QPointF(area.left(), area.top() + m_baseline), cellText(cell));
            } else if (cell.attrs.underline != VTERM_UNDERLINE_OFF) {
                // Blank cells draw no text, so their underline has to be drawn as a line.
                painter.setPen(foregroundColor);
                painter.drawLine(QPointF(area.left(), area.top() + m_baseline + 1),
                                 QPointF(area.right(), area.top() + m_baseline + 1));
            }
            // Without the focus the cursor is only an outline. The half-pixel inset keeps the pen
            // inside the cell.
            if (cursorHere && !focused) {
                painter.setPen(QColor::fromRgba(kForeground));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
    }
}

// --- Keyboard -------------------------------------------------------------------------------

bool TerminalWidget::event(QEvent* event)
{
    // Keys go to the program, not to the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting this event makes Qt deliver the key as a normal key press. Combinations with
        // Meta are left to the shortcuts.
        if (!(key->modifiers() & Qt::MetaModifier)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalWidget::focusNextPrevChild(bool)
{
    // Tab is a key of the program.
    return false;
}

// Tries three ways in turn: named keys encoded by libvterm, control bytes for Ctrl combinations,
// and the event's text. The order matters, because Enter, Tab and Backspace also carry text and
// would otherwise skip libvterm's encoding.
void TerminalWidget::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    VTermModifier modifier = modifiersOf(modifiers);
    const VTermKey key = keyOf(event->key());
    if (key != VTERM_KEY_NONE) {
        if (event->key() == Qt::Key_Backtab)
            modifier = VTermModifier(modifier | VTERM_MOD_SHIFT);
        vterm_keyboard_key(m_vterm, key, modifier);
        typed();
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        const int control = controlByteOf(event->key());
        if (control >= 0) {
            QByteArray bytes;
            // Alt is sent as a leading escape byte: Ctrl+Alt+C becomes 0x1B 0x03.
            if (modifiers & Qt::AltModifier)
                bytes.append('\x1b');
            bytes.append(char(control));
            Q_EMIT userInput(bytes);
            typed();
            return;
        }
    }
    const QString text = event->text();
    // Pressing a modifier alone produces no text. It goes to the base class and does not move a
    // scrolled-back view.
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint < 0x20 || codePoint == 0x7F) {
            QByteArray bytes;
            if (modifiers & Qt::AltModifier)
                bytes.append('\x1b');
            bytes.append(char(codePoint));
            Q_EMIT userInput(bytes);
        } else {
            // Ctrl is taken out because the text is already the finished character; with it,
            // libvterm would encode a Ctrl combination instead.
            vterm_keyboard_unichar(m_vterm, uint32_t(codePoint), VTermModifier(modifier & ~VTERM_MOD_CTRL));
        }
    }
    typed();
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is sent; text still being composed is not drawn.
    const QString text = event->commitString();
    for (const char32_t codePoint : text.toUcs4())
        vterm_keyboard_unichar(m_vterm, uint32_t(codePoint), VTERM_MOD_NONE);
    if (!text.isEmpty())
        typed();
    event->accept();
}

// Returns to the live screen after input, so that the user sees what the keys do.
void TerminalWidget::typed()
{
    scrollTo(0);
}

void TerminalWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // When the program has asked for focus reports, libvterm sends one through onOutput. The
    // repaint switches the cursor from outline to block.
    vterm_state_focus_in(m_state);
    update();
    Q_EMIT focusGained();
}

void TerminalWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    vterm_state_focus_out(m_state);
    update();
    Q_EMIT focusLost();
}

// --- Mouse and selection --------------------------------------------------------------------

TerminalWidget::CellPosition TerminalWidget::positionAt(const QPointF& point) const
{
    // Points above or below the text are clamped to the first or last shown row, so a drag outside
    // the widget still gives a valid position.
    const int viewRow = std::clamp(int(std::floor((point.y() - kMarginTop) / m_cellHeight)), 0, m_rows - 1);
    // Between two cells: the nearer boundary, as in a text field.
    const int column = std::clamp(int(std::lround((point.x() - kMarginLeft) / m_cellWidth)), 0, m_columns);
    // The column is a boundary from 0 to m_columns: with cells 8 wide, 13 pixels into the text is
    // 1.625 and rounds to boundary 2. The line counts the scroll-back, so a selection stays on its
    // text while the view scrolls.
    return CellPosition{scrollbackLines() - m_scrollOffset + viewRow, column};
}

// A press without a drag leaves both ends equal, which counts as no selection.
bool TerminalWidget::hasSelection() const
{
    return m_selectionAnchor && m_selectionEnd && !(*m_selectionAnchor == *m_selectionEnd);
}

bool TerminalWidget::isSelected(int line, int column) const
{
    if (!hasSelection())
        return false;
    const CellPosition start = std::min(*m_selectionAnchor, *m_selectionEnd);
    const CellPosition end = std::max(*m_selectionAnchor, *m_selectionEnd);
    const CellPosition position{line, column};
    return !(position < start) && position < end;
}

QString TerminalWidget::selectedText() const
{
    if (!hasSelection())
        return {};
    const CellPosition start = std::min(*m_selectionAnchor, *m_selectionEnd);
    const CellPosition end = std::max(*m_selectionAnchor, *m_selectionEnd);
    QStringList lines;
    for (int line = start.line; line <= end.line; ++line) {
        // Only the first and last lines are cut at the selection's ends; lines between them are
        // taken over the full width.
        const int from = line == start.line ? start.column : 0;
        const int to = line == end.line ? end.column : m_columns;
        QString text = textOfLine(line, from, to);
        while (text.endsWith(u' '))
            text.chop(1);
        lines.append(text);
    }
    return lines.join(u'\n');
}

void TerminalWidget::clearSelection()
{
    const bool had = m_selectionAnchor || m_selectionEnd;
    m_selectionAnchor.reset();
    m_selectionEnd.reset();
    // This also ends a drag in progress, for example when new output pushes the selected lines out
    // of the scroll-back.
    m_selecting = false;
    if (had)
        update();
}

void TerminalWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        m_selectionAnchor = positionAt(event->position());
        // Both ends start at the same place, which replaces an earlier selection with an empty
        // one.
        m_selectionEnd = m_selectionAnchor;
        m_selecting = true;
        update();
        return;
    }
    if (event->button() == Qt::RightButton) {
        QClipboard* clipboard = QApplication::clipboard();
        if (hasSelection()) {
            // The text has to be read before clearSelection discards the two ends.
            clipboard->setText(selectedText());
            clearSelection();
        } else {
            const QString text = clipboard->text();
            if (!text.isEmpty())
                paste(text);
        }
        return;
    }
    QWidget::mousePressEvent(event);
}

void TerminalWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_selectionEnd = positionAt(event->position());
    update();
}

void TerminalWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    m_selectionEnd = positionAt(event->position());
    // A plain click leaves two equal ends behind, which are removed here.
    if (!hasSelection())
        clearSelection();
    update();
}

void TerminalWidget::wheelEvent(QWheelEvent* event)
{
    // A full-screen program has no scroll-back of ours.
    if (m_altScreen) {
        // An ignored wheel event goes on to the parent widget.
        event->ignore();
        return;
    }
    // One wheel notch is 120 units: a delta of 240 is 2 steps and scrolls back 6 lines, and a
    // negative delta moves towards the live screen.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        scrollTo(m_scrollOffset + steps * kWheelLines);
    event->accept();
}
