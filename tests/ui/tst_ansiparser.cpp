/*
 * Feeds text with ANSI escape sequences to AnsiParser and compares the collected spans by text,
 * foreground and background. The data table gives each row a fresh parser in light or dark mode.
 * The last test keeps one parser across several calls, because its current colours outlive a call.
 */
#include "kit/ansiparser.h"
#include "testmain.h"

#include <QTest>

namespace {
const QString E = QString(QChar(27));
const QColor kTransparent(Qt::transparent);
} // namespace

class TestAnsiParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<AnsiSpan>>("expected");
        const QColor black(Qt::black);
        QTest::newRow("red then reset") << false << E + "[31mred " + E + "[0mplain"
                                        << QList<AnsiSpan>{{"red ", QColor(0xF4, 0x43, 0x36), kTransparent},
                                                           {"plain", black, kTransparent}};
        QTest::newRow("bold and yellow, light") << false << E + "[1;33mword"
                                                << QList<AnsiSpan>{{"word", QColor(0xFF, 0x98, 0x00), kTransparent}};
        QTest::newRow("bold and yellow, dark") << true << E + "[1;33mword"
                                               << QList<AnsiSpan>{{"word", QColor(0xFF, 0xEB, 0x3B), kTransparent}};
        // The 5 and the 34 after 38 count as parameters of their own, not as a palette index, so
        // 34 sets the plain blue.
        QTest::newRow("38 does not consume") << false << E + "[38;5;34mword"
                                             << QList<AnsiSpan>{{"word", QColor(0x21, 0x96, 0xF3), kTransparent}};
        // Ends in K instead of m, so the whole sequence stays in the text, escape character
        // included.
        QTest::newRow("non-colour sequence stays") << false << E + "[2Kx"
                                                   << QList<AnsiSpan>{{E + "[2Kx", black, kTransparent}};
        QTest::newRow("escape without bracket stays") << false << E + "]title"
                                                      << QList<AnsiSpan>{{E + "]title", black, kTransparent}};
        // The input ends before a final letter: the tail is dropped and adds no empty span after
        // "before".
        QTest::newRow("unfinished sequence dropped") << false << "before" + E + "[3"
                                                     << QList<AnsiSpan>{{"before", black, kTransparent}};
        // A bare [m acts like 0 and clears the background that 41 set.
        QTest::newRow("empty parameters reset") << false << E + "[41m" + E + "[mx"
                                                << QList<AnsiSpan>{{"x", black, kTransparent}};
        QTest::newRow("39 after 31") << false << E + "[31ma" + E + "[39mb"
                                     << QList<AnsiSpan>{{"a", QColor(0xF4, 0x43, 0x36), kTransparent},
                                                        {"b", black, kTransparent}};
        QTest::newRow("background and white, dark") << true << E + "[37;44mx"
                                                     << QList<AnsiSpan>{{"x", QColor(Qt::white), QColor(0x21, 0x96, 0xF3)}};
        // The number does not fit in 64 bits; it must leave the default colours alone and still be
        // removed from the text.
        QTest::newRow("huge parameter") << false << E + "[99999999999999999999mx"
                                        << QList<AnsiSpan>{{"x", black, kTransparent}};
    }
    void sequences()
    {
        QFETCH(bool, dark);
        QFETCH(QString, text);
        AnsiParser parser(dark);
        parser.parse(text);
        // Compares the whole list, so a surplus or empty span fails the row too.
        QTEST(parser.spans(), "expected");
    }

    void coloursCarryOverCalls()
    {
        AnsiParser parser(false);
        // A sequence without text yields no span, yet its green applies to the next call.
        parser.parse(E + "[32m");
        QVERIFY(parser.spans().isEmpty());
        parser.parse(QStringLiteral("green"));
        QCOMPARE(parser.spans().last().foreground, QColor(0x4C, 0xAF, 0x50));
        // The colour passed here replaces the green and stays current for the next parse().
        parser.addText(QStringLiteral("Error: x"), QColor(Qt::red));
        parser.parse(QStringLiteral("still red"));
        QCOMPARE(parser.spans().last().foreground, QColor(Qt::red));
        // addText() does not interpret sequences: the escape stays in the span's text.
        parser.addText(E + "[0m raw");
        QCOMPARE(parser.spans().last().text, E + "[0m raw");
    }
};

NIMBARA_TEST_MAIN(TestAnsiParser)
#include "tst_ansiparser.moc"
