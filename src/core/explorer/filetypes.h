#pragma once

#include "rclone/fileitem.h"

#include <QString>

// The type text and glyph of a listing entry. Core names glyphs; the ui draws them.
namespace filetypes {

enum class Glyph {
    archiveOutlined,
    filePresentOutlined,
    article,
    pdfDocument,
    image,
    audioTrack,
    videoFile,
    appRegistration,
    filePresent,
    folder,
    arrowUpward,
    arrowDownward,
};

struct DisplayIcon {
    Glyph glyph = Glyph::filePresent;
    QString color;  // "#RRGGBB"
    bool operator==(const DisplayIcon&) const = default;
};

inline const QString kFolderColor = QStringLiteral("#FBC02D");
inline const QString kOtherColor = QStringLiteral("#9E9E9E");

// A fixed English text for the known (lower-case) extensions; otherwise the extension the
// MIME-type table registers for mimeType, or the empty text.
QString getDisplayFileType(const QString& extension, const QString& mimeType);
// The extension of a file name as the type column reads it: the part after the last ".",
// the whole name without one.
QString extensionOf(const QString& name);
Glyph getDisplayIconData(const FileItem& item);
DisplayIcon getDisplayIcon(const FileItem& item);
// A stable name of a glyph ("folder", "arrow_upward", ...).
QString glyphName(Glyph glyph);

} // namespace filetypes
