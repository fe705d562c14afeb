#pragma once

// How an explorer panel arranges its folder tree and file table. The order is fixed: the
// setting stores the index.
enum class ExplorerViewLayout {
    horizontal,
    vertical,
};

namespace explorerviewlayout {

constexpr int kCount = 2;

inline bool isValidIndex(int index)
{
    return index >= 0 && index < kCount;
}

} // namespace explorerviewlayout
