#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

// Turns the cumulative byte count of a transfer, reported about once a second, into a
// smoothed speed: samples at least one second apart, taken only after a warm-up, over a
// window of at most ten seconds, blended into the previous speed with a weight of 0.2.
// At most eleven samples are kept, so update() stays cheap.
class SpeedCalculator {
public:
    explicit SpeedCalculator(int warmUpSeconds);

    void start(const QDateTime& startTime);
    void update(qint64 bytes);
    // As update(bytes), with the current time given (the time source of the tests).
    void update(qint64 bytes, const QDateTime& now);

    int warmUpSeconds() const { return m_warmUpSeconds; }
    int windowSeconds() const { return m_windowSeconds; }
    double smoothing() const { return m_smoothing; }
    // Bytes per second; negative while the byte count falls.
    double speed() const { return m_speed; }
    qint64 lastBytes() const { return m_lastBytes; }
    int sampleCount() const { return int(m_timeSamples.size()); }

private:
    int m_warmUpSeconds;
    int m_windowSeconds = 10;
    double m_smoothing = 0.2;
    std::optional<QDateTime> m_startTime;
    qint64 m_lastBytes = 0;
    QList<qint64> m_byteSamples;
    QList<qint64> m_timeSamples;  // whole milliseconds since the start
    double m_speed = 0.0;
};
