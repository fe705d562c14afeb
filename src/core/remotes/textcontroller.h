#pragma once

#include <QObject>
#include <QString>

// An editable text value that a form field binds to. Records that a dialog edits own
// these; the dialog writes through setText and the record reads text() when it saves.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), m_text(std::move(text))
    {
    }

    const QString& text() const { return m_text; }
    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT textChanged(m_text);
    }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString m_text;
};
