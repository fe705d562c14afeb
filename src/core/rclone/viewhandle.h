#pragma once

#include <any>
#include <functional>
#include <utility>

// The view that asked for something, as core sees it: only whether it is still shown. The
// ui makes one for a view (kit's viewHandle()) and may put a token inside that it reads back
// when core hands the handle on with a signal (to find the view for a dialog); core never
// looks inside. An empty handle stands for no view: requests made with it add no call-log
// entry.
class ViewHandle {
public:
    ViewHandle() = default;
    explicit ViewHandle(std::function<bool()> isShown, std::any token = {})
        : m_isShown(std::move(isShown)), m_token(std::move(token))
    {
    }

    // Whether the view still exists and is shown.
    bool isShown() const { return m_isShown && m_isShown(); }
    bool isEmpty() const { return !m_isShown; }
    // What the ui put inside; empty for a handle made by core or a test.
    const std::any& token() const { return m_token; }

    // A handle for a caller that is always shown (tests, and code that acts for the user
    // without a view of its own but whose requests belong in the call log).
    static ViewHandle alwaysShown() { return ViewHandle([] { return true; }); }

private:
    std::function<bool()> m_isShown;
    std::any m_token;
};
