#pragma once

#include <QObject>

#include <utility>

// Base of every observable provider: holds an immutable value snapshot and tells its
// watchers when it is replaced by a different value.
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

template <typename T>
class StateNotifier : public StateNotifierBase {
public:
    explicit StateNotifier(T initial = T{}, QObject* parent = nullptr)
        : StateNotifierBase(parent), m_state(std::move(initial))
    {
    }

    const T& state() const { return m_state; }

    // Replaces the snapshot; an equal value notifies nobody.
    void setState(T value)
    {
        if (value == m_state)
            return;
        m_state = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_state;
};
