#pragma once

#include <QCoreApplication>

#include <exception>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

// Runs a task to its end on a local event loop and returns its result; an exception that
// ends the task is rethrown here (QCoro::waitFor alone would never return).
namespace awaittask {

template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.value = true;
        } else {
            outcome.value = co_await std::move(task);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace awaittask

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    auto outcome = QCoro::waitFor(awaittask::capture(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}
