#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// One styled run of text: its foreground and background colours (no other attribute).
struct AnsiSpan {
    QString text;
    QColor foreground;
    QColor background;
    bool operator==(const AnsiSpan&) const = default;
};

// Turns text carrying ANSI SGR colour sequences into styled runs. Only colour codes are
// honoured; any other escape sequence stays in the text as ordinary characters. Colours
// carry over from one call to the next.
class AnsiParser {
public:
    explicit AnsiParser(bool isDarkMode);

    void parse(const QString& text);
    // Appends the text as one run, uninterpreted; a given colour becomes the foreground
    // for this and all later runs.
    void addText(const QString& text, std::optional<QColor> color = std::nullopt);
    AnsiSpan createSpan(const QString& text) const;
    void handleCodes(QList<int> codes);

    bool isDarkMode() const { return m_isDarkMode; }
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    const QList<AnsiSpan>& spans() const { return m_spans; }

private:
    bool m_isDarkMode;
    QColor m_foreground = QColor(Qt::black);
    QColor m_background = QColor(Qt::transparent);
    QList<AnsiSpan> m_spans;
};
