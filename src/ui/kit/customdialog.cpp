/*
 * Builds a frameless modal dialog from a title, a content widget and a row of actions, paints its
 * frame and lets the user drag it. The constructor stacks the three parts in one layout, and the
 * mouse handlers share a drag flag and an offset from press to release.
 */
#include "kit/customdialog.h"

#include "kit/apptheme.h"
#include "kit/windowfit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

CustomDialog::CustomDialog(QWidget* title, QWidget* content, const QList<QWidget*>& actions, int verticalPadding,
                           QWidget* parent)
    : QDialog(parent), m_title(title), m_content(content), m_verticalPadding(verticalPadding)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 18, 28, 18);
    layout->setSpacing(0);
    layout->addWidget(title);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    // The content keeps the size it was made for where the screen has room; on a smaller
    // screen it scrolls, so that the title and the actions stay in the window.
    body->addWidget(qobject_cast<QAbstractScrollArea*>(content) ? content : windowfit::scrolling(content));
    // The stretch of 1 gives spare height to the content, not to the title or the actions.
    layout->addLayout(body, 1);
    if (!actions.isEmpty()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        row->addStretch(1);
        for (QWidget* action : actions)
            row->addWidget(action);
        layout->addLayout(row);
    }
}

CustomDialog::CustomDialog(const QString& title, QWidget* content, const QList<QWidget*>& actions, int verticalPadding,
                           QWidget* parent)
    : CustomDialog(makeTitle(title), content, actions, verticalPadding, parent)
{
}

QWidget* CustomDialog::makeTitle(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("dialogTitle"));
    // Plain text keeps any markup in a title from being interpreted.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.45);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

void CustomDialog::paintEvent(QPaintEvent*)
{
    paintFrame(this);
}

void CustomDialog::paintFrame(QWidget* dialog)
{
    const AppTheme& theme = AppTheme::current();
    QPainter painter(dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, theme.dialogBackground);
    painter.setPen(QPen(theme.primary, 1));
    painter.drawPath(path);
}

void CustomDialog::mousePressEvent(QMouseEvent* event)
{
    // The title's geometry is widened by the layout's side and top margins, so the whole strip up
    // to the dialog's edges can be dragged.
    if (event->button() == Qt::LeftButton && m_title->geometry().adjusted(-28, -18, 28, 0).contains(event->pos())) {
        m_dragging = true;
        // The offset keeps the grabbed point under the pointer: with the dialog at (100, 100), a
        // press at (150, 120) stores (50, 20), and moving to (200, 160) puts the dialog at (150,
        // 140).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CustomDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void CustomDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
