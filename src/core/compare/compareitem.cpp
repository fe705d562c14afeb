/*
 * Works out a row's comparison type once, in the constructor, from the sides present and their
 * name, size and hash; later changes to the sides leave the type as it was.
 */
#include "compare/compareitem.h"

CompareItem::CompareItem(std::optional<CompactFileItem> leftItem, std::optional<CompactFileItem> rightItem, bool dir)
    : left(std::move(leftItem)), right(std::move(rightItem)), isDir(dir)
{
    if (left && !right && !left->isDir) {
        type = FileComparisonType::copyToRight;
    } else if (!left && right && !right->isDir) {
        type = FileComparisonType::copyToLeft;
    } else if (left && right && !left->isDir && !right->isDir) {
        // Without hashes both are absent and the size decides; the time plays no part.
        const bool same = left->name == right->name && left->Size == right->Size && left->hash == right->hash;
        type = same ? FileComparisonType::equal : FileComparisonType::notEqual;
    }
    // Comes last because it overrides the choice above: a row flagged as a folder is none even
    // when its sides are files.
    if (isDir)
        type = FileComparisonType::none;
}

bool CompareItem::isChangedFile() const
{
    return !isDir
        && (type == FileComparisonType::copyToRight || type == FileComparisonType::copyToLeft
            || type == FileComparisonType::notEqual);
}
