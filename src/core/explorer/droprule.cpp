/*
 * Judges a drop by the remotes and by comparing paths as text, without asking rclone.
 */
#include "explorer/droprule.h"

namespace droprule {

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    const QString parent = path.left(slash);
    if (parent == QLatin1String(".") || parent == QLatin1String("/"))
        return {};
    return parent;
}

bool checkDropAcceptance(const QList<FileItem>& dragged, const FileItem& target)
{
    if (!target.isDir)
        return false;
    if (target.name == QLatin1String("..") || target.name == QLatin1String("."))
        return false;
    if (dragged.isEmpty())
        return false;  // nothing to drop
    // The first entry's remote stands for the whole selection, so the entries must come from one
    // remote.
    if (dragged.first().remote() != target.remote())
        return true;
    const QString targetParent = parentOf(target.path());
    for (const FileItem& entry : dragged) {
        if (entry.path() == target.path())
            return false;
        const QString entryParent = parentOf(entry.path());
        if (entryParent == target.path())
            return false;
        // With "a/x.txt" dragged, "a/b" is accepted because both lie in "a"; "a/b/c" lies in "a/b"
        // and starts with "a", so it is refused.
        if (entryParent != targetParent && target.path().startsWith(entryParent))
            return false;
    }
    return true;
}

bool isMove(const std::optional<QString>& draggedRemote, const std::optional<QString>& targetRemote, bool ctrlHeld)
{
    const bool sameRemote = draggedRemote == targetRemote;
    return sameRemote != ctrlHeld;
}

} // namespace droprule
