/*
 * Draws a clickable two-line step entry and tells layouts how much room it needs. The owner pushes
 * the current and visited flags in through setState, which schedules a repaint; paintEvent then
 * picks the title's font and colour from them. The size hint and the painting share the same
 * margins, so they must be changed together.
 */
#include "jobs/stepindicator.h"

#include "kit/apptheme.h"
#include "l10n/applocalizations.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

StepIndicator::StepIndicator(int step, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_step(step), m_title(title)
{
    setObjectName(QStringLiteral("stepIndicator%1").arg(step));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(m_title);
    setAccessibleName(AppLocalizations::of().step() + u' ' + QString::number(step) + u' ' + title);
}

void StepIndicator::setState(bool current, bool visited)
{
    // An unchanged state costs neither a relayout nor a repaint, so callers may set it freely.
    if (current == m_current && visited == m_visited)
        return;
    m_current = current;
    m_visited = visited;
    updateGeometry();
    update();
}

QFont StepIndicator::titleFont() const
{
    QFont font = this->font();
    font.setPointSize(m_current ? 15 : 14);
    font.setBold(m_current);
    return font;
}

QSize StepIndicator::sizeHint() const
{
    const QFontMetrics small(font());
    QFont bold = font();
    // Measured at the current step's bold 15 points whatever the state, so the hint stays the same
    // when the step becomes current.
    bold.setPointSize(15);
    bold.setBold(true);
    const QFontMetrics big(bold);
    const int width = std::max(small.horizontalAdvance(AppLocalizations::of().step() + QStringLiteral(" 4")),
                               big.horizontalAdvance(m_title));
    // 24 and 20 are the 12 px side and 10 px top and bottom margins that paintEvent takes off,
    // counted twice.
    return {width + 24, small.height() + big.height() + 20};
}

void StepIndicator::paintEvent(QPaintEvent*)
{
    const AppTheme theme = AppTheme::current();
    QPainter painter(this);
    QColor faded = theme.onSurface;
    faded.setAlphaF(0.55);
    const QRect area = rect().adjusted(12, 10, -12, -10);
    painter.setFont(font());
    painter.setPen(faded);
    const QFontMetrics small(font());
    painter.drawText(QRect(area.left(), area.top(), area.width(), small.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     AppLocalizations::of().step() + u' ' + QString::number(m_step));
    const QFont title = titleFont();
    painter.setFont(title);
    // Being current wins over having been visited.
    painter.setPen(m_current ? theme.onSurface : m_visited ? theme.accent() : faded);
    const QFontMetrics metrics(title);
    // A title wider than the area ends in an ellipsis.
    painter.drawText(QRect(area.left(), area.top() + small.height(), area.width(), area.height() - small.height()),
                     Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(m_title, Qt::ElideRight, area.width()));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
