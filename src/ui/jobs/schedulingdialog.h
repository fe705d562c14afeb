#pragma once

#include "kit/customdialog.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QHBoxLayout;
class QTableWidget;
class ScheduleCalendar;

// "Job schedule information": a job's five schedule fields, read-only, beside the calendar of
// its first three months of runs and its first ten runs. Choosing a month chip shows that
// month and is reported to the owner; the dialog changes no schedule.
class SchedulingDialog : public CustomDialog {
    Q_OBJECT
public:
    struct Options {
        QString minutes;
        QString hours;
        QString daysOfWeek;
        QString daysOfMonth;
        QString months;
        QList<QDate> yearList;
        QList<QDate> monthList;
        int selectedMonthIndex = 0;
        QDate focusedDay;
        QList<QDateTime> runTimes;
        std::function<void(int)> onSelectMonth;
    };

    explicit SchedulingDialog(Options options, QWidget* parent = nullptr);

    // Opens the dialog modally over `context` and returns at once; it is deleted when closed,
    // also by a click outside it.
    static SchedulingDialog* showDialog(QWidget* context, Options options);

    int selectedTab() const { return m_selectedTab; }
    QDate focusedDay() const { return m_focusedDay; }
    ScheduleCalendar* calendar() const { return m_calendar; }
    QTableWidget* runTable() const { return m_runTable; }

private:
    QWidget* buildBody();
    void onSelectMonth(int index);
    void refreshChips();

    Options m_options;
    QDate m_focusedDay;
    int m_selectedTab = 0;
    QHBoxLayout* m_chips = nullptr;
    ScheduleCalendar* m_calendar = nullptr;
    QTableWidget* m_runTable = nullptr;
};
