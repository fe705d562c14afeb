/*
 * Cleans and checks the five schedule fields and feeds the preview of coming runs. Simulate first
 * validates, which also cleans the fields, and then previewSchedule works out run times, years and
 * months and hands them on through selectMonth. The preview state lives in members and is passed
 * to the widget whole at each refresh. While m_scheduling is null, scheduleFields returns an empty
 * list, which counts as no fault and nothing to preview.
 */
#include "jobs/jobdialog.h"

#include "jobs/schedule.h"
#include "jobs/schedulepreview.h"
#include "jobs/schedulingwidget.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "util/applog.h"

#include <QLineEdit>

// ---------------------------------------------------------------------------------------
// Scheduling step

QWidget* JobDialog::buildScheduling()
{
    const QDate today = QDate::currentDate();
    // Counting from the first of the month keeps the steps even: on 31 January the list is 1
    // January, 1 February and 1 March.
    const QDate thisMonth(today.year(), today.month(), 1);
    m_months = {thisMonth, thisMonth.addMonths(1), thisMonth.addMonths(2)};
    m_focusedDay = today;
    SchedulingWidget::Callbacks callbacks;
    // Saving reads this member rather than the widget, so each switch must be copied into it.
    callbacks.onSchedulingChanged = [this](bool on) { m_enableScheduling = on; };
    callbacks.onSelectMonth = [this](int index) { selectMonth(index); };
    callbacks.onSimulate = [this] {
        if (validateSchedulingInputValues(true))
            previewSchedule();
    };
    // Created without a parent; the caller receives it and places it.
    m_scheduling = new SchedulingWidget(std::move(callbacks));
    m_scheduling->setEnableScheduling(m_enableScheduling);
    refreshSchedulingPreview();
    return m_scheduling;
}

QList<QLineEdit*> JobDialog::scheduleFields() const
{
    if (!m_scheduling)
        return {};
    // The order is fixed, with days of the week ahead of days of the month: the callers below pick
    // fields by index and pass them on in this order.
    return {m_scheduling->minutesController(), m_scheduling->hoursController(), m_scheduling->daysOfWeekController(),
            m_scheduling->daysOfMonthController(), m_scheduling->monthsController()};
}

QString JobDialog::validateInputValue(const QString& text)
{
    // Blanks only: whatever else stands in a field is kept exactly, so that it means the same
    // here, in the preview and in the scheduler.
    return schedule::cleanField(text);
}

void JobDialog::cleanScheduleFields()
{
    for (QLineEdit* field : scheduleFields()) {
        const QString cleaned = validateInputValue(field->text());
        // Written only on a change, because setText moves the cursor to the end and drops the undo
        // history even for equal text.
        if (cleaned != field->text())
            field->setText(cleaned);
    }
}

// Cleans copies and leaves the fields themselves alone, so it can be asked at any time. No widget
// means no fault.
std::optional<schedule::FieldFault> JobDialog::scheduleFieldFault() const
{
    const QList<QLineEdit*> fields = scheduleFields();
    if (fields.isEmpty())
        return std::nullopt;
    // The rule reads the fields as they are stored: cleaned.
    return schedule::firstFieldFault(validateInputValue(fields.at(0)->text()), validateInputValue(fields.at(1)->text()),
                                     validateInputValue(fields.at(2)->text()), validateInputValue(fields.at(3)->text()),
                                     validateInputValue(fields.at(4)->text()));
}

void JobDialog::showScheduleFieldFault(const schedule::FieldFault& fault, QWidget* over)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The log gets the raw reason, the user a message made from the fault.
    appLogWarning(QStringLiteral("Schedule refused: ") + fault.reason);
    showAlertDialog(texts.ok(), schedulepreview::fieldFaultMessage(fault), over, texts.scheduling());
}

// True needs at least one filled field and no fault. With warning false the same answer comes
// without a message, though the fields are still cleaned.
bool JobDialog::validateSchedulingInputValues(bool warning)
{
    // Cleaning comes first, so that a field holding only blanks counts as empty below.
    cleanScheduleFields();
    bool anyValue = false;
    for (QLineEdit* field : scheduleFields())
        anyValue = anyValue || !field->text().isEmpty();
    if (const auto fault = scheduleFieldFault()) {
        // Kept as it stands for the user to correct; never read as "every value".
        if (warning)
            showScheduleFieldFault(*fault, this);
        return false;
    }
    if (!anyValue && warning) {
        const AppLocalizations& texts = AppLocalizations::of();
        showAlertDialog(texts.ok(), texts.schedulingPleaseEnterValidValuesForScheduling(), this, texts.scheduling());
    }
    return anyValue;
}

void JobDialog::previewSchedule(const QDateTime& now)
{
    // The texts are used as they stand here, while the fault check reads cleaned copies, so the
    // fields should be cleaned before this call, as Simulate does through validation.
    const QList<QLineEdit*> fields = scheduleFields();
    if (fields.isEmpty() || std::all_of(fields.begin(), fields.end(), [](QLineEdit* f) { return f->text().isEmpty(); }))
        return;
    if (scheduleFieldFault())
        return;
    m_runTimes = schedule::getNextRunTimes(fields.at(0)->text(), fields.at(1)->text(), fields.at(2)->text(),
                                           fields.at(3)->text(), fields.at(4)->text(), 3, 0, now);
    m_years = schedulepreview::distinctYears(m_runTimes);
    // Holds only months that have a run: runs in January, January and April give two entries, and
    // index 1 is April.
    m_months = schedulepreview::distinctMonths(m_runTimes);
    // selectMonth ignores an empty list without refreshing, so the empty result is pushed to the
    // widget directly.
    if (!m_months.isEmpty())
        selectMonth(0);
    else
        refreshSchedulingPreview();
}

void JobDialog::selectMonth(int index)
{
    // An index outside the current list is ignored and the selection stays as it was.
    if (index < 0 || index >= m_months.size())
        return;
    m_selectedMonthIndex = index;
    m_focusedDay = m_months.at(index);
    refreshSchedulingPreview();
}

void JobDialog::refreshSchedulingPreview()
{
    if (!m_scheduling)
        return;
    // The values are matched by position, so their order must follow the type setPreview takes.
    m_scheduling->setPreview({m_years, m_months, m_selectedMonthIndex, m_focusedDay, m_runTimes});
}
