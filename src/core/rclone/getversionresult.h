#pragma once

#include <QString>

#include <optional>

// The outcome of a version probe: whether an HTTP reply arrived, its status (0 without a
// reply) and the failure text (none after status 200).
struct GetVersionResult {
    bool responded = false;
    int statusCode = 0;
    std::optional<QString> message;
    // Nothing was sent: the listener at the address is another account's, this one (the
    // user's own test may then trust it, once the user agrees).
    std::optional<uint> refusedListenerOwner;

    bool succeeded() const { return responded && statusCode == 200; }
    bool operator==(const GetVersionResult&) const = default;
};
