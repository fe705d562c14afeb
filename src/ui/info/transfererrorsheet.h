#pragma once

#include <QDialog>

// The error details of a failed or canceled transfers row: its message, details and file,
// with a button that copies them. A modal sheet at the bottom of the window.
class TransferErrorSheet : public QDialog {
    Q_OBJECT
public:
    static TransferErrorSheet* showErrorSnackBar(QWidget* context, const QString& details, const QString& file,
                                                 const QString& message);

    // The three lines the copy button puts on the clipboard, each ended by a line break.
    static QString copyText(const QString& details, const QString& file, const QString& message);

private:
    TransferErrorSheet(const QString& details, const QString& file, const QString& message, QWidget* parent);
};
