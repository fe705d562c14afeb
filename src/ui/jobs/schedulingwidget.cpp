/*
 * Lays out the editable schedule form and the preview below it, and passes user actions to the
 * owner. A tap on Simulate or on a month chip changes nothing here by itself; it runs a callback,
 * and the preview moves only when the owner answers with setPreview. The constructor ends with an
 * empty preview, so the chips, calendar and table start in a defined state. The on/off box reports
 * the user's changes, while setEnableScheduling sets it silently.
 */
#include "jobs/schedulingwidget.h"

#include "jobs/schedulecalendar.h"
#include "jobs/schedulepreview.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "l10n/applocalizations.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* scheduleField(const QString& name)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    return field;
}

// `row` is an output: it receives the layout inside the strip, which the caller keeps for
// refilling the chips. The strip belongs to the returned area, so the layout must not be used
// after the area is destroyed.
QScrollArea* chipStrip(QHBoxLayout*& row)
{
    auto* strip = new QWidget;
    row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("monthChips"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(strip);
    area->setFixedHeight(24);
    return area;
}

} // namespace

SchedulingWidget::SchedulingWidget(Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_enable = new QCheckBox(texts.schedulingToggleText());
    m_enable->setObjectName(QStringLiteral("enableSchedulingBox"));
    // The handler uses m_simulate, which is created further down, so the box must not be toggled
    // before that point. Simulate is switched before the owner hears of the change.
    connect(m_enable, &QCheckBox::toggled, this, [this](bool on) {
        m_simulate->setEnabled(on);
        if (m_callbacks.onSchedulingChanged)
            m_callbacks.onSchedulingChanged(on);
    });
    column->addWidget(m_enable);
    column->addSpacing(10);

    m_minutes = scheduleField(QStringLiteral("minutesField"));
    m_hours = scheduleField(QStringLiteral("hoursField"));
    m_daysOfWeek = scheduleField(QStringLiteral("daysOfWeekField"));
    m_daysOfMonth = scheduleField(QStringLiteral("daysOfMonthField"));
    m_months = scheduleField(QStringLiteral("monthsField"));
    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    // The last two arguments make the fields editable and show the range, here "( 0 to 59 )". Each
    // field has no parent until this call places it in a row, and the member pointer stays valid
    // for the accessors.
    fields->addWidget(schedulepreview::buildNumberInputField(texts.schedulingMinute(), m_minutes, 0, 59, false, true));
    fields->addWidget(schedulepreview::buildNumberInputField(texts.schedulingHour(), m_hours, 0, 23, false, true));
    fields->addWidget(
        schedulepreview::buildNumberInputField(texts.schedulingDayOfWeek(), m_daysOfWeek, 0, 6, false, true));
    fields->addWidget(
        schedulepreview::buildNumberInputField(texts.schedulingDayOfMonth(), m_daysOfMonth, 1, 31, false, true));
    fields->addWidget(schedulepreview::buildNumberInputField(texts.schedulingMonth(), m_months, 1, 12, false, true));
    auto* legend = new QLabel(texts.schedulingLegends());
    legend->setObjectName(QStringLiteral("schedulingLegend"));
    legend->setWordWrap(true);
    legend->setFixedWidth(250);
    QFont small = legend->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    legend->setFont(small);
    QPalette grey = legend->palette();
    grey.setColor(QPalette::WindowText, QColor(Qt::gray));
    legend->setPalette(grey);
    auto* fieldsRow = new QHBoxLayout;
    fieldsRow->setSpacing(10);
    fieldsRow->addLayout(fields);
    auto* legendColumn = new QVBoxLayout;
    legendColumn->setContentsMargins(0, 10, 0, 0);
    legendColumn->addWidget(legend);
    legendColumn->addStretch(1);
    fieldsRow->addLayout(legendColumn, 1);
    column->addLayout(fieldsRow);
    column->addSpacing(20);

    m_simulate = new CustomFilledButton(texts.schedulingSimulate(), [this] {
        if (m_callbacks.onSimulate)
            m_callbacks.onSimulate();
    }, false);
    m_simulate->setObjectName(QStringLiteral("simulateButton"));
    column->addWidget(m_simulate, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto* preview = new QHBoxLayout;
    preview->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(new QLabel(texts.schedulingTimeTable()));
    left->addSpacing(10);
    // Sets m_chips as a side effect, which setPreview needs.
    left->addWidget(chipStrip(m_chips));
    m_calendar = new ScheduleCalendar;
    m_calendar->setObjectName(QStringLiteral("scheduleCalendar"));
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("calendarFrame"));
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet(QStringLiteral("QFrame#calendarFrame { border: 1px solid gray; }"));
    auto* frameLayout = new QVBoxLayout(frame);
    // Leaves room for the 1 px border, which the calendar would otherwise cover.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(m_calendar);
    left->addWidget(frame);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(new QLabel(texts.schedulingList()));
    right->addSpacing(10);
    // Without spacer rows the runs start at row 0, unlike the table in SchedulingDialog, where
    // they start at row 1. The table remembers this itself, so setPreview fills it in the same
    // way.
    m_runTable = schedulepreview::buildRunTable(4, false);
    right->addWidget(m_runTable);
    right->addStretch(1);
    preview->addLayout(left, 1);
    preview->addLayout(right, 1);
    column->addLayout(preview);
    column->addStretch(1);

    auto* container = new CustomContainerInDlg(body, std::nullopt, std::nullopt, QMargins(16, 16, 16, 16));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(container);
    // Has to come after the chips, calendar and table are created. The empty preview gives no
    // chips, no marked days, the current month and ten numbered rows without times.
    setPreview({});
}

bool SchedulingWidget::enableScheduling() const
{
    // The box itself holds the state; there is no separate flag to keep in step.
    return m_enable->isChecked();
}

void SchedulingWidget::setEnableScheduling(bool enabled)
{
    // Without the blocker the toggled handler would report this change to the owner as if the user
    // had made it. The same handler switches Simulate, so with signals blocked the button has to
    // be set here by hand, which also brings it in line when the box already had this value.
    const QSignalBlocker blocker(m_enable);
    m_enable->setChecked(enabled);
    m_simulate->setEnabled(enabled);
}

// Nothing of the preview is stored, so chips, calendar and table are refilled together from the
// same one. The calendar marks each day in the run times while the table stops at ten: twelve
// daily runs mark twelve days and fill ten rows.
void SchedulingWidget::setPreview(const Preview& preview)
{
    // This may run inside a chip's own tap, because the replaced chips are deleted only later. An
    // index outside the months marks no chip as selected, and an empty onSelectMonth is tested
    // when a chip is tapped.
    schedulepreview::fillMonthChips(m_chips, preview.months, int(preview.years.size()), preview.selectedMonthIndex,
                                    m_callbacks.onSelectMonth);
    m_calendar->setRunTimes(preview.runTimes);
    // An invalid day, as in a default Preview, shows the current month instead of leaving the
    // calendar on the page of the previous preview.
    m_calendar->setFocusedDay(preview.focusedDay.isValid() ? preview.focusedDay : QDate::currentDate());
    schedulepreview::fillRunTable(m_runTable, preview.runTimes);
}
