#pragma once

// A real X desktop for what a window manager decides: Xvfb on a free display (it names the
// display itself), openbox as the window manager and, where asked, a tray host, each started
// here and stopped by its own process when the desktop goes (and with the test program, should
// that end first). `run` starts it before the application object, so that the program's windows
// open on it through the xcb platform. A window's place is measured from outside, as the window
// manager keeps it (xwininfo, xprop).

#include "testmain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <sys/prctl.h>

#include <memory>
#include <optional>

namespace xdesktop {

constexpr int kStartMs = 20000;

// A program of the desktop; it ends when the test program does.
inline std::unique_ptr<QProcess> startProgram(const QString& program, const QStringList& arguments,
                                              const QProcessEnvironment& environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(program, arguments);
    if (!process->waitForStarted(kStartMs)) {
        qWarning("could not start %s: %s", qPrintable(program), qPrintable(process->errorString()));
        return nullptr;
    }
    return process;
}

// What an X program prints for `arguments` on `display`; nothing when it fails.
inline std::optional<QString> query(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(kStartMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The numbers of a cardinal property of the root window or a window ("NAME(CARDINAL) = 1, 2").
inline QList<int> cardinals(const QString& display, const QStringList& where, const QString& property)
{
    const std::optional<QString> text = query(display, QStringLiteral("xprop"), where + QStringList{property});
    QList<int> numbers;
    if (!text || !text->contains(u'='))
        return numbers;
    for (const QString& part : text->section(u'=', 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (ok)
            numbers.append(number);
    }
    return numbers;
}

class Desktop {
public:
    Desktop() = default;
    ~Desktop() { stop(); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts the X server with one screen of `size`, the window manager and, with `tray`, a tray
    // host along the screen's top edge. False, with the reason printed, when one of them did not
    // come up in time.
    bool start(const QSize& size, bool tray)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_server = startProgram(QStringLiteral("Xvfb"),
                                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                                environment);
        if (!m_server)
            return false;
        // The server prints its display once it takes connections.
        QByteArray printed;
        QDeadlineTimer deadline(kStartMs);
        while (!printed.contains('\n') && !deadline.hasExpired() && m_server->state() == QProcess::Running) {
            m_server->waitForReadyRead(100);
            printed += m_server->readAllStandardOutput();
        }
        const QString number = QString::fromLatin1(printed).trimmed();
        if (number.isEmpty()) {
            qWarning("Xvfb named no display: %s", m_server->readAllStandardError().constData());
            return false;
        }
        m_display = u':' + number;
        environment.insert(QStringLiteral("DISPLAY"), m_display);

        m_windowManager = startProgram(QStringLiteral("openbox"), {}, environment);
        // A window manager that has taken the screen names itself on the root window. A busy
        // machine may keep it starting a while; one that ended will not.
        if (!m_windowManager || !QTest::qWaitFor([this] {
                return m_windowManager->state() != QProcess::Running ||
                       !cardinals(m_display, {QStringLiteral("-root")}, QStringLiteral("_NET_WORKAREA")).isEmpty();
            }, 3 * kStartMs) || m_windowManager->state() != QProcess::Running) {
            qWarning("openbox did not take the display %s (%s): %s", qPrintable(m_display),
                     m_windowManager && m_windowManager->state() == QProcess::Running ? "still starting" : "ended",
                     m_windowManager ? m_windowManager->readAllStandardError().constData() : "");
            return false;
        }
        if (tray) {
            m_tray = startProgram(QStringLiteral("trayer"),
                                  {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                   QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                   QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                                   QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24"),
                                   QStringLiteral("--SetDockType"), QStringLiteral("true"),
                                   QStringLiteral("--SetPartialStrut"), QStringLiteral("true")},
                                  environment);
            if (!m_tray)
                return false;
        }
        return true;
    }

    void stop()
    {
        // The last started first.
        for (std::unique_ptr<QProcess>* process : {&m_tray, &m_windowManager, &m_server}) {
            if (!*process)
                continue;
            (*process)->terminate();
            if (!(*process)->waitForFinished(5000)) {
                (*process)->kill();
                (*process)->waitForFinished(5000);
            }
            process->reset();
        }
    }

    QString display() const { return m_display; }

    // The part of the screen that windows may use, as the window manager tells it.
    QRect workArea() const
    {
        const QList<int> area = cardinals(m_display, {QStringLiteral("-root")}, QStringLiteral("_NET_WORKAREA"));
        return area.size() >= 4 ? QRect(area.at(0), area.at(1), area.at(2), area.at(3)) : QRect();
    }

    // The frame the window manager gives `window`, its decorations included (none while it is
    // not shown on the screen).
    std::optional<QRect> frameOf(const QWidget* window) const
    {
        const QString id = QString::number(window->winId());
        const std::optional<QString> info = query(m_display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        if (!info || !info->contains(QStringLiteral("IsViewable")))
            return std::nullopt;
        const auto number = [&](const QString& name) {
            const QRegularExpressionMatch match =
                QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)")).match(*info);
            return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
        };
        const std::optional<int> x = number(QStringLiteral("Absolute upper-left X"));
        const std::optional<int> y = number(QStringLiteral("Absolute upper-left Y"));
        const std::optional<int> width = number(QStringLiteral("Width"));
        const std::optional<int> height = number(QStringLiteral("Height"));
        if (!x || !y || !width || !height)
            return std::nullopt;
        // left, right, top, bottom; a window the manager has not framed yet has none.
        const QList<int> extents = decorations(window);
        if (extents.size() != 4)
            return std::nullopt;
        return QRect(*x - extents.at(0), *y - extents.at(2), *width + extents.at(0) + extents.at(1),
                     *height + extents.at(2) + extents.at(3));
    }

    // The window manager's decorations around `window` (left, right, top, bottom): a title bar
    // is a top one.
    QList<int> decorations(const QWidget* window) const
    {
        return cardinals(m_display, {QStringLiteral("-id"), QString::number(window->winId())},
                         QStringLiteral("_NET_FRAME_EXTENTS"));
    }

private:
    QString m_display;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_tray;
};

// The main() of a test that runs on `desktop`: it starts it (a screen of `size`, with a tray host
// where asked), opens the application on it and runs the test object, built with the desktop.
template <typename Test>
int run(int argc, char** argv, const QSize& size, bool tray)
{
    Desktop desktop;
    if (!desktop.start(size, tray))
        return 1;
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_SCALE_FACTOR");
    int result = 0;
    {
        QApplication app(argc, argv);
        {
            Test test(desktop);
            result = QTest::qExec(&test, argc, argv);
        }
        testmain::finishPendingWork();
    }
    return result;
}

} // namespace xdesktop
