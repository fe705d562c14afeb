// Times the schedule calculations at their extremes: a schedule that fires every minute
// (the longest result over three months) and one that never fires (the whole horizon).
#include "jobs/schedule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QTextStream>

namespace {

void measure(QTextStream& out, const char* name, const QString& minutes, const QString& hours,
             const QString& daysOfMonth, const QString& months, const QDateTime& now)
{
    QElapsedTimer timer;
    timer.start();
    const auto times = schedule::getNextRunTimes(minutes, hours, QString(), daysOfMonth, months, 3, 0, now);
    out << name << ": " << times.size() << " times in " << timer.elapsed() << " ms\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime berlin = local.toTimeZone(QTimeZone("Europe/Berlin"));
    measure(out, "every minute, local time", QString(), QString(), QString(), QString(), local);
    measure(out, "every minute, Europe/Berlin", QString(), QString(), QString(), QString(), berlin);
    measure(out, "never (31 February), local time", QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("31"),
            QStringLiteral("2"), local);
    measure(out, "never (31 February), Europe/Berlin", QStringLiteral("0"), QStringLiteral("0"),
            QStringLiteral("31"), QStringLiteral("2"), berlin);
    return 0;
}
