/*
 * Lays out a text field and delays the report of typed text with one restartable timer. A
 * keystroke starts the timer; its timeout, or flush() before that, hands the field's current text
 * to the callback. The running timer is itself the mark of a pending edit, which setValue() checks
 * so as not to overwrite what the user is typing.
 */
#include "settings/textinputrow.h"

#include "settings/settingsstyle.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

TextInputRow::TextInputRow(const QString& initialValue, bool isPassword,
                           std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_description(settingsstyle::caption(this))
    , m_debounceTimer(new QTimer(this))
    , m_onChanged(std::move(onChanged))
    , m_isPassword(isPassword)
{
    m_label->setTextFormat(Qt::PlainText);
    m_field->setText(initialValue);
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(kDebounceMs);
    connect(m_debounceTimer, &QTimer::timeout, this, [this] {
        if (m_onChanged)
            m_onChanged(m_field->text());
    });
    // textEdited fires for typing but not for setText(), so a value from setValue() is not
    // reported back. start() restarts a running timer: keys at 0, 200 and 400 ms give one report
    // at 900 ms.
    connect(m_field, &QLineEdit::textEdited, this, [this] { m_debounceTimer->start(); });

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(m_field, 1);
    if (m_isPassword) {
        m_eye = new QToolButton(this);
        m_eye->setObjectName(QStringLiteral("passwordVisibility"));
        m_eye->setAutoRaise(true);
        // A click on the eye leaves the focus in the field, so setValue() goes on treating it as
        // being edited.
        m_eye->setFocusPolicy(Qt::NoFocus);
        connect(m_eye, &QToolButton::clicked, this, [this] {
            m_passwordVisible = !m_passwordVisible;
            updateEcho();
        });
        line->addWidget(m_eye);
    }
    // In password form this uses m_eye, so it must come after the button is made.
    updateEcho();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addLayout(line);
    layout->addWidget(m_description);
}

TextInputRow::~TextInputRow() = default;

void TextInputRow::setTexts(const QString& label, const QString& description)
{
    m_label->setText(label);
    m_description->setText(description);
}

void TextInputRow::setValue(const QString& value)
{
    // A value turned away here is not kept for later; the caller has to offer it again.
    if (m_field->hasFocus() || hasPendingEdit() || m_field->text() == value)
        return;
    m_field->setText(value);
}

void TextInputRow::flush()
{
    if (!m_debounceTimer->isActive())
        return;
    // Stopped before the callback runs, so the timeout cannot report the same edit again.
    m_debounceTimer->stop();
    if (m_onChanged)
        m_onChanged(m_field->text());
}

bool TextInputRow::hasPendingEdit() const
{
    return m_debounceTimer->isActive();
}

void TextInputRow::updateEcho()
{
    if (!m_isPassword)
        return;
    m_field->setEchoMode(m_passwordVisible ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(QIcon(m_passwordVisible ? QStringLiteral(":/icons/settings/visibility.svg")
                                           : QStringLiteral(":/icons/settings/visibility_off.svg")));
}
