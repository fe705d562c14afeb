#pragma once

#include <QString>

// One folder of a finished job, published by the job monitor so that the views showing it
// reload it: fs, ":" and path. Items compare by identity, not by value: two items made for
// the same path are different announcements, while copies of one item stay equal, so every
// new list of items is a change for its watchers.
class JobStatusItem {
public:
    JobStatusItem() : m_serial(nextSerial()) {}
    explicit JobStatusItem(QString path) : path(std::move(path)), m_serial(nextSerial()) {}

    QString path;

    bool operator==(const JobStatusItem& other) const { return m_serial == other.m_serial; }

private:
    static quint64 nextSerial()
    {
        static quint64 counter = 0;
        return ++counter;
    }

    quint64 m_serial;
};
