#pragma once

#include "util/applog.h"

#include <QString>

#include <functional>

// The default of a service entry that opens a window of the application: the composition
// root puts in the real one. Until it does, a call only logs the missing wiring as an error
// (no notice stands in for a window that exists), and isUnwired tells it apart, so that a
// service set can name its unwired entries and a test of the composition root require none.
namespace unwired {

template <typename... Args>
struct Entry {
    const char* name;
    void operator()(Args...) const
    {
        appLogError(QStringLiteral("Not wired: ") + QString::fromLatin1(name));
    }
};

template <typename... Args>
void set(std::function<void(Args...)>& entry, const char* name)
{
    entry = Entry<Args...>{name};
}

template <typename... Args>
bool isUnwired(const std::function<void(Args...)>& entry)
{
    return !entry || entry.template target<Entry<Args...>>() != nullptr;
}

} // namespace unwired
