#include "settings/applock.h"

#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QPointer>

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

// One showing of the prompt and everyone waiting for its answer. It lives apart from the
// lock: a waiter resumed after the lock went touches only this.
struct AppLock::Round {
    bool answered = false;
    bool unlocked = false;
    std::vector<std::coroutine_handle<>> waiters;

    void answer(bool given)
    {
        answered = true;
        unlocked = given;
        std::vector<std::coroutine_handle<>> waiting = std::exchange(waiters, {});
        for (std::coroutine_handle<> waiter : waiting)
            waiter.resume();
    }
};

namespace {

// Held in the waiting frame beside the round it points to.
template<typename Round>
struct AnswerAwaiter {
    Round* round;
    bool await_ready() const noexcept { return round->answered; }
    void await_suspend(std::coroutine_handle<> waiting) { round->waiters.push_back(waiting); }
    bool await_resume() const noexcept { return round->unlocked; }
};

} // namespace

AppLock::AppLock(QObject* parent) : QObject(parent) {}

AppLock::~AppLock() = default;

void AppLock::start(bool enabled)
{
    m_enabled = enabled;
    setLocked(enabled);
}

void AppLock::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        setLocked(false);
}

void AppLock::lock()
{
    if (m_enabled)
        setLocked(true);
}

void AppLock::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    Q_EMIT lockedChanged(locked);
}

void AppLock::setPrompt(Prompt prompt)
{
    m_prompt = std::move(prompt);
}

QCoro::Task<bool> AppLock::unlock()
{
    if (!m_locked)
        co_return true;
    std::shared_ptr<Round> round = m_round;
    if (!round) {
        if (!m_prompt)
            co_return false;
        round = std::make_shared<Round>();
        m_round = round;
        // The prompt may answer before this call goes on: the round keeps its answer.
        runDetached(ask(round), QStringLiteral("The app-lock prompt"));
    }
    co_return co_await AnswerAwaiter<Round>{round.get()};
}

QCoro::Task<void> AppLock::ask(std::shared_ptr<Round> round)
{
    QPointer<AppLock> self(this);
    bool given = false;
    try {
        const Prompt prompt = m_prompt;
        auto showing = prompt();
        given = co_await std::move(showing);
    } catch (...) {
        appLogError(QStringLiteral("The app-lock prompt failed: ") + exceptionText(std::current_exception()));
    }
    if (self) {
        if (m_round == round)
            m_round.reset();
        if (given)
            setLocked(false);
    }
    round->answer(given);
}
