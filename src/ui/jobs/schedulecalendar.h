#pragma once

#include <QCalendarWidget>
#include <QDateTime>
#include <QList>
#include <QSet>

// The month calendar of a schedule preview: from 1 January of this year to 31 December a
// hundred years on, in the application's language. A day on which at least one run time
// falls is drawn on a light blue circle, once however many runs it holds.
class ScheduleCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    static constexpr QRgb kRunDayColor = 0xFFB3E5FC;

    explicit ScheduleCalendar(QWidget* parent = nullptr);

    void setRunTimes(const QList<QDateTime>& runTimes);
    // Shows the month of `day`.
    void setFocusedDay(const QDate& day);
    bool isRunDay(const QDate& day) const { return m_runDays.contains(day); }
    int runDayCount() const { return int(m_runDays.size()); }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    QSet<QDate> m_runDays;
};
