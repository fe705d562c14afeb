#pragma once

#include "rclone/fileitem.h"

#include <QList>
#include <QString>

#include <optional>

// Whether dragged explorer entries may be dropped on a folder, and whether the drop moves
// or copies them. The drag feedback follows the same rule as the drop, so what it says is
// what the drop does.
namespace droprule {

// True when `dragged` may be dropped on `target`: another remote always accepts; on the same
// remote a folder refuses itself, the folder an entry is already in and every folder two or
// more levels below an entry's own folder (compared as text).
bool checkDropAcceptance(const QList<FileItem>& dragged, const FileItem& target);

// Same remote: a move, with Ctrl held a copy. Another remote: a copy, with Ctrl held a move.
bool isMove(const std::optional<QString>& draggedRemote, const std::optional<QString>& targetRemote, bool ctrlHeld);

// The part of a path before its last "/"; "." and "/" count as the remote's root ("").
QString parentOf(const QString& path);

} // namespace droprule
