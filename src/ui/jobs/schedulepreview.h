#pragma once

#include "jobs/schedule.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLineEdit;
class QTableWidget;
class QWidget;

// Pieces shared by the two views of a schedule preview (the job dialog's scheduling step and
// the schedule information dialog): the number fields, the month chips and the run table.
namespace schedulepreview {

// The number of runs the run table lists.
inline constexpr int kRunRows = 10;

// The label followed by ":" in a 100 px column, 8 px, the 70 px `field` (which accepts only
// digits, ",", "-" and "/", and numbers from `min` to `max`), and, with `showRange`, 8 px
// and the grey hint "( min to max )" in a 70 px column.
QWidget* buildNumberInputField(const QString& label, QLineEdit* field, int min, int max, bool readonly,
                               bool showRange);

// The message naming a schedule field that the schedule rule refuses: its label and its text.
QString fieldFaultMessage(const schedule::FieldFault& fault);
// The same for the first such field of a job document; empty when there is none.
QString fieldFaultMessage(const QString& configJson);

// The distinct years (1 January each) and months (first day each) of sorted run times.
QList<QDate> distinctYears(const QList<QDateTime>& runTimes);
QList<QDate> distinctMonths(const QList<QDateTime>& runTimes);

// The chip label of `month`: "MM" while the preview spans fewer than two years, else "yyyy-MM".
QString chipLabel(const QDate& month, int yearCount);
int chipWidth(int yearCount);

// Replaces the chips in `row` by one per month, the `selectedIndex`-th highlighted; tapping
// chip i calls `onSelect` with i.
void fillMonthChips(QHBoxLayout* row, const QList<QDate>& months, int yearCount, int selectedIndex,
                    const std::function<void(int)>& onSelect);

// The run table: two columns 1 : 3 wide, ten numbered rows, framed by a 1 px grey line;
// `cellPadding` around each cell; with `spacerRows` an empty 10 px row above and below.
QTableWidget* buildRunTable(int cellPadding, bool spacerRows);
// Row i holds the i-th run time as "yyyy-MM-dd HH:mm", or nothing when there are fewer.
void fillRunTable(QTableWidget* table, const QList<QDateTime>& runTimes);
// The time texts of the ten rows, for checks.
QStringList runTableTimes(const QTableWidget* table);

} // namespace schedulepreview
