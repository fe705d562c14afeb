/*
 * Keeps byte counts and their times in two parallel lists and derives the speed from the first and
 * last entries; the constructor already calls start(), so update() can follow directly.
 */
#include "jobs/speedcalculator.h"

SpeedCalculator::SpeedCalculator(int warmUpSeconds) : m_warmUpSeconds(warmUpSeconds)
{
    start(QDateTime::currentDateTime());
}

void SpeedCalculator::start(const QDateTime& startTime)
{
    m_startTime = startTime;
    m_lastBytes = 0;
    m_byteSamples.clear();
    m_timeSamples.clear();
    m_speed = 0.0;
}

void SpeedCalculator::update(qint64 bytes)
{
    update(bytes, QDateTime::currentDateTime());
}

void SpeedCalculator::update(qint64 bytes, const QDateTime& now)
{
    if (!m_startTime)
        return;
    // Set before the early returns, so lastBytes() is current even when no sample is taken.
    m_lastBytes = bytes;
    const qint64 t = m_startTime->msecsTo(now);
    if (t < qint64(m_warmUpSeconds) * 1000)
        return;
    if (!m_timeSamples.isEmpty() && t - m_timeSamples.last() < 1000)
        return;
    m_byteSamples.append(bytes);
    m_timeSamples.append(t);
    while (m_timeSamples.last() - m_timeSamples.first() > qint64(m_windowSeconds) * 1000) {
        m_byteSamples.removeFirst();
        m_timeSamples.removeFirst();
    }
    if (m_timeSamples.size() < 2)
        return;
    const qint64 spanMs = m_timeSamples.last() - m_timeSamples.first();
    const double rate = spanMs < 1 ? 0.0 : double(m_byteSamples.last() - m_byteSamples.first()) / (double(spanMs) / 1000.0);
    // From 0, a steady 1000 bytes per second gives 200, then 360, closing in on the rate.
    m_speed = m_smoothing * rate + (1.0 - m_smoothing) * m_speed;
}
