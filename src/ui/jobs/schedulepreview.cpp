/*
 * Builds and fills the widgets of a schedule preview and turns run times into the dates and texts
 * they show. The functions keep no state of their own: what a later call needs travels with the
 * widget, as when buildRunTable stores the first run row on the table and fillRunTable and
 * runTableTimes read it back. A table must therefore come from buildRunTable before the other two
 * can use it. The number of distinct years reaches chipLabel and chipWidth through fillMonthChips,
 * so text and width change together. Typed schedule text is checked on each edit by a validator,
 * while fieldFaultMessage reports on finished fields.
 */
#include "jobs/schedulepreview.h"

#include "jobs/jobconfig.h"
#include "jobs/schedule.h"
#include "l10n/applocalizations.h"
#include "kit/customtabitem.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QValidator>

namespace {

// The schedule rule: what it accepts is acceptable, the beginning of such a text while it is
// typed intermediate, anything else cannot be typed.
class ScheduleFieldValidator : public QValidator {
public:
    ScheduleFieldValidator(int min, int max, QObject* parent)
        : QValidator(parent)
        , m_min(min)
        , m_max(max)
    {
    }

    State validate(QString& input, int&) const override
    {
        // Invalid leaves the switch and reaches the last return, which makes the line edit refuse
        // the keystroke. Intermediate text may stay in the field, but QLineEdit does not treat it
        // as acceptable input.
        switch (schedule::checkTypedField(input, m_min, m_max)) {
        case schedule::TypedField::acceptable: return Acceptable;
        case schedule::TypedField::intermediate: return Intermediate;
        case schedule::TypedField::invalid: break;
        }
        return Invalid;
    }

private:
    int m_min;
    int m_max;
};

class RunTableWidget : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTableWidget::resizeEvent(event);
        // The second column takes the remainder instead of its own rounded share, so the two fill
        // the viewport exactly: a width of 203 gives 50 and 153.
        const int width = viewport()->width();
        setColumnWidth(0, width / 4);
        setColumnWidth(1, width - width / 4);
    }
};

} // namespace

namespace schedulepreview {

// The row is returned without a parent, so the caller has to place it in a layout. `field` stays
// the caller's to read, but adding it to the layout makes it a child of the row, and it is
// destroyed with it.
QWidget* buildNumberInputField(const QString& label, QLineEdit* field, int min, int max, bool readonly,
                               bool showRange)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(label + u':');
    caption->setFixedWidth(100);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addSpacing(8);
    field->setFixedWidth(70);
    field->setReadOnly(readonly);
    // A line edit does not own its validator; making the field its parent ties their lifetimes.
    // The validator judges typing only, so text put in with setText is not filtered.
    field->setValidator(new ScheduleFieldValidator(min, max, field));
    field->setAccessibleName(label);
    layout->addWidget(field);
    if (showRange) {
        layout->addSpacing(8);
        auto* hint = new QLabel(QStringLiteral("( %1 to %2 )").arg(min).arg(max));
        hint->setObjectName(QStringLiteral("rangeHint"));
        hint->setMinimumWidth(70);
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, QColor(Qt::gray));
        hint->setPalette(palette);
        layout->addWidget(hint);
    }
    layout->addStretch(1);
    return row;
}

QString fieldFaultMessage(const schedule::FieldFault& fault)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The order must follow the argument order of firstFieldFault below, with day of week before
    // day of month: index 2 names the day of week. The index has to lie between 0 and 4.
    const QString labels[5] = {texts.schedulingMinute(), texts.schedulingHour(), texts.schedulingDayOfWeek(),
                               texts.schedulingDayOfMonth(), texts.schedulingMonth()};
    return texts.schedulingInvalidValue(labels[fault.index], fault.value);
}

QString fieldFaultMessage(const QString& configJson)
{
    const JobConfig config = JobConfig::fromJson(configJson);
    const auto fault =
        schedule::firstFieldFault(config.minutes, config.hours, config.daysOfWeek, config.daysOfMonth, config.months);
    // The fault is read only when there is one, so an empty string tells the caller that the rule
    // refused no field.
    return fault ? fieldFaultMessage(*fault) : QString();
}

QList<QDate> distinctYears(const QList<QDateTime>& runTimes)
{
    QList<QDate> years;
    for (const QDateTime& time : runTimes) {
        const QDate year(time.date().year(), 1, 1);
        // The search keeps the order of first appearance, so sorted runs give sorted years: runs
        // on 2025-12-30, 2026-01-02 and 2026-01-05 give 2025-01-01 and 2026-01-01.
        if (!years.contains(year))
            years.append(year);
    }
    return years;
}

QList<QDate> distinctMonths(const QList<QDateTime>& runTimes)
{
    QList<QDate> months;
    for (const QDateTime& time : runTimes) {
        // The year stays in the key, so January 2025 and January 2026 remain two entries.
        const QDate month(time.date().year(), time.date().month(), 1);
        if (!months.contains(month))
            months.append(month);
    }
    return months;
}

QString chipLabel(const QDate& month, int yearCount)
{
    // March 2025 reads "03" with one year and "2025-03" with two. A count of 0 is treated like 1.
    return month.toString(yearCount < 2 ? QStringLiteral("MM") : QStringLiteral("yyyy-MM"));
}

int chipWidth(int yearCount)
{
    // The threshold has to stay the same as in chipLabel, or the longer text would land in the
    // narrow chip.
    return yearCount < 2 ? 40 : 80;
}

void fillMonthChips(QHBoxLayout* row, const QList<QDate>& months, int yearCount, int selectedIndex,
                    const std::function<void(int)>& onSelect)
{
    // The old chips go once control is back in the event loop: one of them may be the chip
    // whose tap led here.
    while (QLayoutItem* item = row->takeAt(0)) {
        // The closing stretch is an item without a widget. For a chip, deleting the layout item
        // does not delete the widget, which is why it is detached and scheduled for deletion
        // separately.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < months.size(); ++i) {
        CustomTabItem::Options options;
        options.label = chipLabel(months.at(i), yearCount);
        options.index = i;
        options.selectedIndex = selectedIndex;
        options.isSelected = i == selectedIndex;
        options.closable = false;
        options.width = chipWidth(yearCount);
        // `onSelect` is captured by value because the tap comes long after this call, when the
        // caller's function object, often a temporary, is gone.
        options.onTap = [onSelect, i] {
            if (onSelect)
                onSelect(i);
        };
        auto* chip = new CustomTabItem(options);
        chip->setObjectName(QStringLiteral("monthChip"));
        chip->setFixedHeight(24);
        row->addWidget(chip);
        // Qt does not show a child at once when it is added to a parent already on screen, as
        // happens when the chips are replaced.
        chip->show();
    }
    row->addStretch(1);
}

QTableWidget* buildRunTable(int cellPadding, bool spacerRows)
{
    // With spacers the table has 12 rows and the runs sit in rows 1 to 10; without them it has 10
    // rows and the runs start at row 0.
    const int offset = spacerRows ? 1 : 0;
    auto* table = new RunTableWidget(kRunRows + 2 * offset, 2);
    table->setObjectName(QStringLiteral("runTable"));
    table->setProperty("firstRunRow", offset);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFrameShape(QFrame::NoFrame);
    table->setStyleSheet(QStringLiteral("QTableWidget { border: 1px solid gray; gridline-color: gray; }"));
    const int rowHeight = table->fontMetrics().height() + 2 * cellPadding;
    // Starts at 2 for the 1 px border above and below. With the scroll bars off, the fixed height
    // must hold each row: a 16 px font with padding 2 and spacers gives 2 + 10 * 20 + 2 * 10 =
    // 222.
    int height = 2;
    for (int row = 0; row < table->rowCount(); ++row) {
        const bool spacer = spacerRows && (row == 0 || row == table->rowCount() - 1);
        table->setRowHeight(row, spacer ? 10 : rowHeight);
        height += table->rowHeight(row);
        if (spacer)
            continue;
        auto* number = new QTableWidgetItem(QString::number(row - offset + 1));
        number->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, 0, number);
        // The empty item is created now because fillRunTable and runTableTimes use the cell's item
        // without a null check.
        auto* time = new QTableWidgetItem;
        time->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, 1, time);
    }
    table->setFixedHeight(height);
    // The time column gets three quarters of the width, so the text width is scaled by 4/3 before
    // the margin is added: 120 px of text asks for 200 px, about 150 of them for the times.
    table->setMinimumWidth(table->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00")) * 4 / 3 + 40);
    return table;
}

void fillRunTable(QTableWidget* table, const QList<QDateTime>& runTimes)
{
    const int offset = table->property("firstRunRow").toInt();
    // Runs over the rows, not the run times, so old texts are wiped: three runs after a full table
    // leave rows 4 to 10 blank. Runs past the tenth are not listed.
    for (int i = 0; i < kRunRows; ++i) {
        const QString text = i < runTimes.size() ? runTimes.at(i).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                 : QString();
        table->item(i + offset, 1)->setText(text);
    }
}

QStringList runTableTimes(const QTableWidget* table)
{
    const int offset = table->property("firstRunRow").toInt();
    QStringList texts;
    for (int i = 0; i < kRunRows; ++i)
        texts.append(table->item(i + offset, 1)->text());
    return texts;
}

} // namespace schedulepreview
