#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QDialog;
class QLabel;
class QLineEdit;

// A read-only field for one date with a calendar button at its end. Only the button and the
// field's owner change its text: the button opens the calendar picker (today first, any day
// from 1 January 2000 to 1 January 2100); a picked date is written with the field's date
// pattern and handed to `onDateSelected`.
class DatePickerField : public QWidget {
    Q_OBJECT
public:
    // The label above the field and the hint inside it while it is empty.
    struct Decoration {
        QString label;
        QString hint;
    };

    DatePickerField(std::function<void(QDate)> onDateSelected, Decoration decoration, QString dateFormat,
                    QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setDecoration(const Decoration& decoration);
    QLineEdit* lineEdit() const { return m_edit; }
    QAction* calendarAction() const { return m_calendar; }

    // Opens the calendar picker over the field; the picked date arrives when it is accepted.
    QDialog* openPicker();

private:
    std::function<void(QDate)> m_onDateSelected;
    QString m_dateFormat;
    QLabel* m_label;
    QLineEdit* m_edit;
    QAction* m_calendar;
};
