#pragma once

#include <optional>

// A pending keyboard copy, cut or paste command, and whether copied or cut items wait for
// a paste. An immutable value.
struct CopyCutPasteState {
    bool isCopyPressed = false;
    bool isCutPressed = false;
    bool isPastePressed = false;
    bool isCopyWaiting = false;

    // A new value with the given flags replaced.
    CopyCutPasteState copyWith(std::optional<bool> copyPressed, std::optional<bool> cutPressed = std::nullopt,
                               std::optional<bool> pastePressed = std::nullopt,
                               std::optional<bool> copyWaiting = std::nullopt) const
    {
        return {copyPressed.value_or(isCopyPressed), cutPressed.value_or(isCutPressed),
                pastePressed.value_or(isPastePressed), copyWaiting.value_or(isCopyWaiting)};
    }

    bool operator==(const CopyCutPasteState&) const = default;
};
