#pragma once

#include "compare/compactfileitem.h"

#include <memory>
#include <optional>

// How a compared row differs: a file on one side only (the copy that evens it out goes the
// other way), a file on both sides judged identical or different, or a folder row.
enum class FileComparisonType { copyToRight, none, copyToLeft, equal, notEqual };

// One row of a comparison. Rows are shared mutable objects: the run's lists, the views and
// the file operations hold the same row and change its sides, type and flags in place.
class CompareItem {
public:
    // Classifies the row; `isDir` makes it a folder row (type none) whatever its sides.
    CompareItem(std::optional<CompactFileItem> left, std::optional<CompactFileItem> right, bool isDir = false);

    std::optional<CompactFileItem> left;
    std::optional<CompactFileItem> right;
    FileComparisonType type = FileComparisonType::none;
    bool isDir = false;
    bool visible = true;
    bool error = false;

    // A file row on one side only, or on both and different.
    bool isChangedFile() const;
};

using CompareItemPtr = std::shared_ptr<CompareItem>;
