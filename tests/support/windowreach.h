#pragma once

// Whether a window and its controls can be reached on a small screen: the window inside the
// screen's available area, each control within the widgets it is in or within what a
// scrolling area can scroll to (ui tests on displays of their own, testdisplays.h).

#include "testdisplays.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

namespace windowreach {

// How a control may be reached: by scrolling a scrolling area it is in, or only where it
// shows without any scrolling.
enum class Reach { byScrolling, inView };

// Whether `control` can be seen in `window`: it lies within every widget it is in, except that
// in a scrolling area (with Reach::byScrolling) it lies within what the area can scroll to
// (and the area is seen).
inline QString unreachableReason(QWidget* control, QWidget* window, Reach reach = Reach::byScrolling)
{
    QRect rect = control->rect();
    QWidget* child = control;
    for (QWidget* up = control->parentWidget(); up; child = up, up = up->parentWidget()) {
        rect.translate(child->pos());
        auto* scroll = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
        if (scroll && scroll->viewport() == up && reach == Reach::byScrolling) {
            // Within the viewport where it shows, else on a side the area scrolls to.
            const QRect view = up->rect();
            const bool acrossCut = rect.left() < view.left() || rect.right() > view.right();
            const bool downCut = rect.top() < view.top() || rect.bottom() > view.bottom();
            if (acrossCut && scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                return QStringLiteral("cut across in a scrolling area that does not scroll across");
            if (downCut && scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                return QStringLiteral("cut in a scrolling area that does not scroll down");
            rect = view;
        } else if (!up->rect().contains(rect)) {
            const QString by = scroll && scroll->viewport() == up ? scroll->objectName() : up->objectName();
            return QStringLiteral("cut by %1 (%2)").arg(by, up->metaObject()->className());
        }
        if (up == window)
            return QString();
    }
    return QString();
}

// The window lies inside the available area, and every button and field it shows is on
// screen or within a scrolling area's reach.
inline void expectOnScreen(QWidget* window, int screen = 0)
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect area = testdisplays::availableArea(screen);
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                            .arg(window->objectName())
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())));
    // A scrolling area shows all of its content, or scrolls to what it does not show.
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
        if (!scroll->isVisibleTo(window) || !scroll->widget())
            continue;
        const QSize content = scroll->widget()->size();
        const QSize view = scroll->viewport()->size();
        QVERIFY2(content.width() <= view.width() || scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff,
                 qPrintable(scroll->objectName() + QStringLiteral(" cuts its content across")));
        QVERIFY2(content.height() <= view.height() || scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff,
                 qPrintable(scroll->objectName() + QStringLiteral(" cuts its content below")));
    }
    QList<QWidget*> controls;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        controls.append(button);
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        controls.append(field);
    for (QWidget* control : std::as_const(controls)) {
        if (!control->isVisibleTo(window) || control->window() != window)
            continue;
        const QString reason = unreachableReason(control, window);
        const auto* button = qobject_cast<QAbstractButton*>(control);
        QVERIFY2(reason.isEmpty(), qPrintable(control->objectName() + u' ' + (button ? button->text() : QString()) +
                                              QStringLiteral(": ") + reason));
    }
}

// The dialog's centre is over the centre of `over` (as far as the screen lets it be).
inline void expectCentredOver(QWidget* dialog, QWidget* over)
{
    const QPoint offset = dialog->frameGeometry().center() - over->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

} // namespace windowreach
