#include "jobs/schedulecalendar.h"

#include "kit/apptheme.h"
#include "l10n/applocalizations.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

ScheduleCalendar::ScheduleCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    const int year = QDate::currentDate().year();
    setDateRange(QDate(year, 1, 1), QDate(year + 100, 12, 31));
    setLocale(QLocale(AppLocalizations::of().localeName()));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setSelectionMode(QCalendarWidget::NoSelection);
    setGridVisible(false);
    applyThemeTo(this);
    // The style draws a selected cell's row panel before the cell; nothing is selected here.
    if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"))) {
        QPalette palette = view->palette();
        palette.setColor(QPalette::Highlight, Qt::transparent);
        view->setPalette(palette);
    }
}

void ScheduleCalendar::setRunTimes(const QList<QDateTime>& runTimes)
{
    m_runDays.clear();
    for (const QDateTime& time : runTimes)
        m_runDays.insert(time.date());
    updateCells();
}

void ScheduleCalendar::setFocusedDay(const QDate& day)
{
    if (day.isValid())
        setCurrentPage(day.year(), day.month());
}

void ScheduleCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    // Days of the neighbouring months keep the calendar's own look; so do days without a
    // run, except the calendar's current date, which is drawn like any other day rather
    // than as a selection (the calendar selects nothing).
    const bool shownMonth = date.month() == monthShown() && date.year() == yearShown();
    const bool runDay = m_runDays.contains(date);
    if (!shownMonth || (!runDay && date != selectedDate())) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    if (runDay) {
        const int side = std::min(inner.width(), inner.height());
        QRect circle(0, 0, side, side);
        circle.moveCenter(inner.center());
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(kRunDayColor));
        painter->drawEllipse(circle);
    }
    QFont font = painter->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    painter->setFont(font);
    painter->setPen(runDay ? QColor(Qt::black) : palette().color(QPalette::Text));
    painter->drawText(inner, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}
