/*
 * Shows one job's schedule from the data handed over in Options and computes none of it. The
 * constructor builds the whole body, then fills the calendar, the run table and the month chips
 * from those options. After that only the month changes: a chip tap goes to onSelectMonth, which
 * updates the selected tab and focused day, turns the calendar, rebuilds the chips and finally
 * calls the owner. The marked days and the listed runs stay as they were first filled.
 */
#include "jobs/schedulingdialog.h"

#include "jobs/schedulecalendar.h"
#include "jobs/schedulepreview.h"
#include "jobs/simulatedschedulewidget.h"
#include "kit/apptheme.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

QWidget* scheduleTitle()
{
    auto* title = CustomDialog::makeTitle(AppLocalizations::of().jobScheduleInformation());
    title->setObjectName(QStringLiteral("schedulingDialogTitle"));
    return title;
}

// The body's box in the theme's bright surface colour.
class SurfaceBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The theme is read at each paint, so a repaint picks up a changed one. A theme without a
        // valid bright surface colour falls back to its plain surface.
        const AppTheme theme = AppTheme::current();
        const QColor fill = theme.surfaceBright.isValid() ? theme.surfaceBright : theme.surface;
        QPainter painter(this);
        painter.fillRect(rect(), fill);
    }
};

} // namespace

// The focused day and the tab are copied from m_options, not from the moved-from parameter, so
// m_options must stay declared before them. The base class gets an empty widget as its content
// because buildBody reads m_options, which does not exist until the base is constructed.
SchedulingDialog::SchedulingDialog(Options options, QWidget* parent)
    : CustomDialog(scheduleTitle(), new QWidget, {}, 15, parent)
    , m_options(std::move(options))
    , m_focusedDay(m_options.focusedDay)
    , m_selectedTab(m_options.selectedMonthIndex)
{
    setObjectName(QStringLiteral("schedulingDialog"));
    auto* holder = content();
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(buildBody());
    auto* close = new CustomFilledButton(AppLocalizations::of().close(), [this] { accept(); });
    close->setObjectName(QStringLiteral("closeButton"));
    holderLayout->addWidget(close, 0, Qt::AlignRight);
}

// Returns the box without a parent; the constructor's layout adopts it. It also sets m_chips,
// m_calendar and m_runTable, which the rest of the class uses without null checks.
QWidget* SchedulingDialog::buildBody()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* box = new SurfaceBox;
    box->setObjectName(QStringLiteral("schedulingBody"));
    box->setMinimumSize(950, 340);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(0);

    auto* settings = new QVBoxLayout;
    settings->setSpacing(0);
    settings->addWidget(heading(texts.schedulingSettings()));
    settings->addSpacing(60);
    // The ranges are the same as in SchedulingWidget and have to change together. Here they reach
    // only the validators: the fields are read-only, show no range hint and get their text before
    // a validator is attached, so a stored value is displayed as it is.
    const struct {
        QString label;
        QString text;
        QString name;
        int min;
        int max;
    } fields[] = {
        {texts.schedulingMinute(), m_options.minutes, QStringLiteral("minutesField"), 0, 59},
        {texts.schedulingHour(), m_options.hours, QStringLiteral("hoursField"), 0, 23},
        {texts.schedulingDayOfWeek(), m_options.daysOfWeek, QStringLiteral("daysOfWeekField"), 0, 6},
        {texts.schedulingDayOfMonth(), m_options.daysOfMonth, QStringLiteral("daysOfMonthField"), 1, 31},
        {texts.schedulingMonth(), m_options.months, QStringLiteral("monthsField"), 1, 12},
    };
    // The count must match the entries of `fields`. The 10 px gap goes between fields only, not
    // above the first.
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            settings->addSpacing(10);
        auto* field = new QLineEdit(fields[i].text);
        field->setObjectName(fields[i].name);
        settings->addWidget(schedulepreview::buildNumberInputField(fields[i].label, field, fields[i].min, fields[i].max,
                                                                   true, false));
    }
    settings->addStretch(1);
    row->addLayout(settings);
    row->addSpacing(20);
    row->addWidget(new SimulatedScheduleWidget, 0, Qt::AlignVCenter);
    row->addSpacing(20);

    auto* calendarColumn = new QVBoxLayout;
    calendarColumn->setSpacing(0);
    calendarColumn->addWidget(heading(texts.schedulingTimeTable()));
    calendarColumn->addSpacing(30);
    auto* strip = new QWidget;
    // This layout lives as long as the strip; fillMonthChips swaps only its contents, so the
    // pointer stays good across refreshes.
    m_chips = new QHBoxLayout(strip);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(0);
    auto* chipArea = new QScrollArea;
    chipArea->setObjectName(QStringLiteral("monthChips"));
    chipArea->setFrameShape(QFrame::NoFrame);
    // Lets the strip follow its contents. It is still empty when it is handed to the area, and
    // would otherwise keep the size it had then.
    chipArea->setWidgetResizable(true);
    chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipArea->setWidget(strip);
    // Matches the chip height set in fillMonthChips.
    chipArea->setFixedHeight(24);
    calendarColumn->addWidget(chipArea);
    m_calendar = new ScheduleCalendar;
    m_calendar->setObjectName(QStringLiteral("scheduleCalendar"));
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("calendarFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#calendarFrame { border: 1px solid gray; }"));
    auto* frameLayout = new QVBoxLayout(frame);
    // The 1 px margin keeps the calendar from covering the frame's border.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(m_calendar);
    calendarColumn->addWidget(frame);
    calendarColumn->addStretch(1);
    row->addLayout(calendarColumn, 1);
    row->addSpacing(40);

    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(0);
    listColumn->addWidget(heading(texts.schedulingList()));
    listColumn->addSpacing(50);
    m_runTable = schedulepreview::buildRunTable(2, true);
    listColumn->addWidget(m_runTable);
    listColumn->addStretch(1);
    row->addLayout(listColumn, 1);

    // Filling comes last because it needs the calendar, the table and the chip row to exist. An
    // invalid focused day is replaced by today, since setFocusedDay ignores invalid dates.
    m_calendar->setRunTimes(m_options.runTimes);
    m_calendar->setFocusedDay(m_focusedDay.isValid() ? m_focusedDay : QDate::currentDate());
    schedulepreview::fillRunTable(m_runTable, m_options.runTimes);
    refreshChips();
    return box;
}

// Rebuilds the whole row, because the highlight is given to a chip when it is created.
void SchedulingDialog::refreshChips()
{
    schedulepreview::fillMonthChips(m_chips, m_options.monthList, int(m_options.yearList.size()), m_selectedTab,
                                    [this](int index) { onSelectMonth(index); });
}

void SchedulingDialog::onSelectMonth(int index)
{
    // Ignores an index without a month, so the tab, the calendar and the owner are left untouched.
    if (index < 0 || index >= m_options.monthList.size())
        return;
    m_selectedTab = index;
    const QDate month = m_options.monthList.at(index);
    // The focused day is the first of the chosen month: with March and April 2025 in the list,
    // index 1 gives 2025-04-01.
    m_focusedDay = QDate(month.year(), month.month(), 1);
    m_calendar->setFocusedDay(m_focusedDay);
    refreshChips();
    // The owner is told last, so selectedTab() and focusedDay() already give the new month when
    // its callback runs. The callback is optional.
    if (m_options.onSelectMonth)
        m_options.onSelectMonth(index);
}

SchedulingDialog* SchedulingDialog::showDialog(QWidget* context, Options options)
{
    // The top-level window is the parent, not the nested widget that asked. Without a context the
    // active window is used, and if there is none the dialog has no parent. The returned pointer
    // is good only until the dialog closes.
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new SchedulingDialog(std::move(options), parent);
    dlgutil::openDismissible(dialog);
    return dialog;
}
