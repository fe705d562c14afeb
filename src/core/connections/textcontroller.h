#pragma once

#include <QString>

// A text of a connection as its form holds it while the user edits: the form writes through
// setText, and a probe or a save reads text(). Only a value: whatever shows it keeps its own
// widget in step.
class TextController {
public:
    explicit TextController(QString text = {}) : m_text(std::move(text)) {}

    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

private:
    QString m_text;
};
