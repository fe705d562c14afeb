/*
 * Builds a label over a read-only line edit and runs the calendar dialog that fills it. The
 * calendar action calls openPicker, which returns at once; the result comes later through the
 * dialog's accepted signal, whose handler formats the date into the edit and then calls the
 * callback. Cancelling leaves the text as it was. Only the text is kept, not a date, so setText
 * can put in any string without the callback running.
 */
#include "kit/datepickerfield.h"

#include "kit/apptheme.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "l10n/applocalizations.h"

#include <QAction>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

DatePickerField::DatePickerField(std::function<void(QDate)> onDateSelected, Decoration decoration, QString dateFormat,
                                 QWidget* parent)
    : QWidget(parent), m_onDateSelected(std::move(onDateSelected)), m_dateFormat(std::move(dateFormat)),
      m_label(new QLabel), m_edit(new QLineEdit)
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setObjectName(QStringLiteral("dateFieldLabel"));
    QFont small = m_label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_label->setFont(small);
    m_edit->setObjectName(QStringLiteral("dateFieldText"));
    m_edit->setReadOnly(true);
    m_edit->setAutoFillBackground(true);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, AppTheme::current().surfaceBright);
    m_edit->setPalette(palette);
    m_calendar = m_edit->addAction(onSurfaceIcon(QStringLiteral(":/icons/jobs/calendar.svg")), QLineEdit::TrailingPosition);
    m_calendar->setObjectName(QStringLiteral("dateFieldCalendar"));
    connect(m_calendar, &QAction::triggered, this, [this] { openPicker(); });
    // Must follow addAction, since the hint is also set as the action's tooltip.
    setDecoration(decoration);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
}

QString DatePickerField::text() const
{
    return m_edit->text();
}

void DatePickerField::setText(const QString& text)
{
    m_edit->setText(text);
}

void DatePickerField::setDecoration(const Decoration& decoration)
{
    m_label->setText(decoration.label);
    m_edit->setPlaceholderText(decoration.hint);
    m_calendar->setToolTip(decoration.hint);
}

QDialog* DatePickerField::openPicker()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    // The picker starts on today whatever the field shows, as the text is not parsed back.
    calendar->setSelectedDate(QDate::currentDate());
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    applyThemeTo(calendar);
    auto* dialog = new CustomDialog(m_label->text(), calendar, {}, 15, window());
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    // The dialog deletes itself and its contents once closed, so the returned pointer is good only
    // until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* cancel = new CustomFilledButton(texts.cancel(), [dialog] { dialog->reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new CustomFilledButton(texts.ok(), [dialog] { dialog->accept(); });
    ok->setObjectName(QStringLiteral("okButton"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    // The cast relies on CustomDialog having a QVBoxLayout as its layout.
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    // A double click or Enter on a day takes the same path as OK.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // The dialog is opened for the window, not for this field, so it can outlive the field.
    QPointer<DatePickerField> self(this);
    connect(dialog, &QDialog::accepted, this, [self, calendar] {
        if (!self)
            return;
        const QDate picked = calendar->selectedDate();
        // The text is set first, so the callback already sees it through text().
        self->m_edit->setText(picked.toString(self->m_dateFormat));
        if (self->m_onDateSelected)
            self->m_onDateSelected(picked);
    });
    dialog->open();
    return dialog;
}
