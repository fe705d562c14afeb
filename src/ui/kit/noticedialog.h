#pragma once

#include <QDialog>

// A modal notice: rounded corners (radius 10), content insets of 28 and 25, a title in the
// theme's on-secondary colour, the given content, and one text button that closes it.
class NoticeDialog : public QDialog {
    Q_OBJECT
public:
    NoticeDialog(QWidget* context, const QString& title, QWidget* content, const QString& buttonText);

protected:
    void paintEvent(QPaintEvent* event) override;
};
