#pragma once

#include "util/statenotifier.h"

// How many files the running comparison expects to meet in both trees together: the size
// requests of the two trees add their file counts as their replies arrive.
class CompareRetrievingNotifier : public StateNotifier<qint64> {
    Q_OBJECT
public:
    explicit CompareRetrievingNotifier(QObject* parent = nullptr) : StateNotifier<qint64>(0, parent) {}

    void addFileCount(qint64 count)
    {
        m_total += count;
        setState(m_total);
    }
    void clearValue()
    {
        m_total = 0;
        setState(0);
    }

private:
    qint64 m_total = 0;
};
