#include "kit/dialogrules.h"

#include "kit/dialogkeys.h"
#include "kit/windowfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace {

// Whether the user can answer `dialog`: it has a button to answer with (a close mark aside). A
// busy indicator has none: it goes with the dialog whose work it shows.
bool canBeAnswered(const QDialog* dialog)
{
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->window() == dialog && !qobject_cast<const QToolButton*>(button))
            return true;
    }
    return false;
}

// A box opened over a dialog outlives it: when that dialog goes first (a form that reports its
// result and closes, taking its children with it), the box moves to the shown window beneath
// the dialog (with none, it stands on its own), in place, still open and answering the
// keyboard.
class OutliveParent : public QObject {
public:
    static void ensure(QDialog* box)
    {
        if (!box->findChild<OutliveParent*>(QStringLiteral("outliveParent"), Qt::FindDirectChildrenOnly))
            new OutliveParent(box);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The watched dialog is compared as the object it is: events also reach this filter
        // while that dialog is being destroyed, when it is no longer a QDialog.
        if (event->type() == QEvent::DeferredDelete && watched == m_parentObject && m_box->isVisible() &&
            canBeAnswered(m_box))
            moveBeneath();
        return false;
    }

private:
    explicit OutliveParent(QDialog* box) : QObject(box), m_box(box)
    {
        setObjectName(QStringLiteral("outliveParent"));
        watchParent();
    }

    // The dialog that raised the box; a main window is not watched, it closes the application.
    void watchParent()
    {
        if (m_parent)
            m_parent->removeEventFilter(this);
        m_parent = m_box->parentWidget() ? qobject_cast<QDialog*>(m_box->parentWidget()->window()) : nullptr;
        m_parentObject = m_parent.data();
        if (m_parent)
            m_parent->installEventFilter(this);
    }

    void moveBeneath()
    {
        QWidget* beneath = m_parent->parentWidget() ? m_parent->parentWidget()->window() : nullptr;
        while (beneath && !beneath->isVisible())
            beneath = beneath->parentWidget() ? beneath->parentWidget()->window() : nullptr;
        const QPoint place = m_box->pos();
        const Qt::WindowModality modality = m_box->windowModality();
        // A new window for the window system: it takes the keyboard as a new window does (the
        // one kept through the move would count as already active and be given none).
        if (QWindow* handle = m_box->windowHandle())
            handle->destroy();
        m_box->setParent(beneath, m_box->windowFlags());
        m_box->move(place);
        m_box->setWindowModality(modality);
        m_box->show();
        watchParent();
    }

    QDialog* m_box;
    QPointer<QDialog> m_parent;
    // The same dialog as an object, for comparing only: never read through.
    const QObject* m_parentObject = nullptr;
};

// Input of the user's that may turn a switch on: a click, or a key that ticks a box or moves
// the choice among options (typing a text turns nothing on).
bool mayTurnSwitch(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return event->spontaneous();
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return event->spontaneous() && (key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Up ||
                                        key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right);
    }
    default:
        return false;
    }
}

} // namespace

// A field that comes into view or becomes usable because the user has just turned something on
// (ticked a box, chose an option) takes the focus: that is where the user types next. The
// input's target tells which switches it may turn (the control itself, or those in the smallest
// part of the dialog around it that holds any); their states are taken before the input
// reaches them, and once it has been handled, a switch that went on gives the focus to the
// first field that appeared or was enabled meanwhile, if it can take typing now.
class DialogRules::RevealedFields {
public:
    explicit RevealedFields(QObject* owner) : m_owner(owner) {}

    void noteInput(QWidget* target)
    {
        auto* dialog = qobject_cast<QDialog*>(target->window());
        if (!dialog || m_armed)
            return;
        QList<QAbstractButton*> switches;
        for (QWidget* w = target; w && w != dialog && switches.isEmpty(); w = w->parentWidget()) {
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
                switches.append(button);
            for (QAbstractButton* button : w->findChildren<QAbstractButton*>()) {
                if (button->isCheckable() && button->window() == dialog)
                    switches.append(button);
            }
        }
        m_wereOff.clear();
        for (QAbstractButton* button : std::as_const(switches)) {
            if (!button->isChecked())
                m_wereOff.append(button);
        }
        if (m_wereOff.isEmpty())
            return;
        m_armed = true;
        m_dialog = dialog;
        m_revealed.clear();
        // After the input and what it does at once.
        QTimer::singleShot(0, m_owner, [this] { settle(); });
    }

    void noteRevealed(QWidget* widget)
    {
        if (m_armed && widget->window() == m_dialog && dialogkeys::isField(widget))
            m_revealed.append(widget);
    }

private:
    void settle()
    {
        m_armed = false;
        const bool turnedOn = std::any_of(m_wereOff.cbegin(), m_wereOff.cend(), [](const QPointer<QAbstractButton>& b) {
            return b && b->isChecked();
        });
        if (!turnedOn || !m_dialog)
            return;
        for (const QPointer<QWidget>& field : std::as_const(m_revealed)) {
            if (field && dialogkeys::takesTypingNow(field)) {
                field->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        m_revealed.clear();
    }

    QObject* m_owner;
    bool m_armed = false;
    QPointer<QDialog> m_dialog;
    QList<QPointer<QAbstractButton>> m_wereOff;
    QList<QPointer<QWidget>> m_revealed;
};

DialogRules::DialogRules(QObject* parent) : QObject(parent), m_revealedFields(std::make_unique<RevealedFields>(this))
{
    qApp->installEventFilter(this);
}

DialogRules::~DialogRules()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool DialogRules::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: the cheap tests come first.
    const QEvent::Type type = event->type();
    if (type == QEvent::Show) {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) {
            m_revealedFields->noteRevealed(widget);
        } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            // Before the dialog's own filters and handlers see this event, so that it is placed now.
            windowfit::fitOnShow(dialog, dialog->parentWidget());
            dialogkeys::activateOnShow(dialog);
            OutliveParent::ensure(dialog);
        }
    } else if (type == QEvent::EnabledChange) {
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isEnabled())
            m_revealedFields->noteRevealed(static_cast<QWidget*>(watched));
    } else if (type == QEvent::FocusOut) {
        if (watched->isWidgetType())
            dialogkeys::noteFocusOut(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event));
    } else if (watched->isWidgetType() && mayTurnSwitch(event)) {
        m_revealedFields->noteInput(static_cast<QWidget*>(watched));
    }
    return false;
}
