/*
 * Builds a frameless, translucent dialog whose background is the rounded panel that paintEvent()
 * fills in the theme's colour. The constructor stacks the title, the scrolling content and the
 * button row. The button's click goes to accept(), which closes the dialog and, through
 * WA_DeleteOnClose, deletes it.
 */
#include "kit/noticedialog.h"

#include "kit/apptheme.h"
#include "kit/dialogkeys.h"
#include "kit/windowfit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

NoticeDialog::NoticeDialog(QWidget* context, const QString& title, QWidget* content, const QString& buttonText)
    : QDialog(context ? context->window() : QApplication::activeWindow())
{
    // The dialog must be created with new, and a pointer kept past its closing dangles unless it
    // is guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 25, 28, 25);

    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    // QLabel's default would detect a title that looks like HTML and render it as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont font = titleLabel->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    titleLabel->setFont(font);
    QPalette palette = titleLabel->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().onSecondary);
    titleLabel->setPalette(palette);
    layout->addWidget(titleLabel);
    // The content keeps its size where the screen has room and scrolls on a smaller one.
    layout->addWidget(windowfit::scrolling(content), 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* button = new QPushButton(buttonText);
    button->setObjectName(QStringLiteral("noticeButton"));
    button->setFlat(true);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(button);
    layout->addLayout(row);
    dialogkeys::setConfirmButton(this, button);
}

void NoticeDialog::paintEvent(QPaintEvent*)
{
    // The corners outside the rounded path stay unpainted, and the translucent window lets what
    // lies behind show there.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, AppTheme::current().dialogBackground);
}
