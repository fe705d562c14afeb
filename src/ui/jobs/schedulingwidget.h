#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class CustomFilledButton;
class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QTableWidget;
class ScheduleCalendar;

// The job dialog's scheduling step: the on/off box, the five schedule fields with their
// legend, Simulate, the calendar of the first three months of runs with its month chips, and
// the first ten runs. It keeps no preview of its own: its owner computes the preview, hands
// it over with setPreview and hears of every change through the callbacks.
class SchedulingWidget : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(bool)> onSchedulingChanged;
        std::function<void(int)> onSelectMonth;
        std::function<void()> onSimulate;
    };
    struct Preview {
        QList<QDate> years;
        QList<QDate> months;
        int selectedMonthIndex = 0;
        QDate focusedDay;
        QList<QDateTime> runTimes;
    };

    explicit SchedulingWidget(Callbacks callbacks, QWidget* parent = nullptr);

    // The five fields, edited in place.
    QLineEdit* minutesController() const { return m_minutes; }
    QLineEdit* hoursController() const { return m_hours; }
    QLineEdit* daysOfWeekController() const { return m_daysOfWeek; }
    QLineEdit* daysOfMonthController() const { return m_daysOfMonth; }
    QLineEdit* monthsController() const { return m_months; }

    // The switch that turns the schedule on.
    QCheckBox* enableBox() const { return m_enable; }
    bool enableScheduling() const;
    void setEnableScheduling(bool enabled);
    void setPreview(const Preview& preview);

    ScheduleCalendar* calendar() const { return m_calendar; }
    QTableWidget* runTable() const { return m_runTable; }

private:
    Callbacks m_callbacks;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_minutes = nullptr;
    QLineEdit* m_hours = nullptr;
    QLineEdit* m_daysOfWeek = nullptr;
    QLineEdit* m_daysOfMonth = nullptr;
    QLineEdit* m_months = nullptr;
    CustomFilledButton* m_simulate = nullptr;
    QHBoxLayout* m_chips = nullptr;
    ScheduleCalendar* m_calendar = nullptr;
    QTableWidget* m_runTable = nullptr;
};
