#pragma once

#include "explorer/menuaction.h"
#include "explorer/filetypes.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The small glyphs of the explorer's tables, trees, menus and drag feedback, drawn in a
// given colour at a given size (no image files); their lines in a colour that stands out from
// the theme's surfaces (a pale folder gets such an edge).
namespace explorerglyphs {

// Shapes besides the file-type glyphs.
enum class Shape { forwardArrow, plus, error };

// `background`: the colour it stands on where that is not one of the theme's surfaces.
QPixmap glyphPixmap(filetypes::Glyph glyph, const QColor& color, int size, const QColor& background = QColor());
QPixmap shapePixmap(Shape shape, const QColor& color, int size);
// The glyph of a listing entry in its display colour (getDisplayIcon), drawn at the size it is
// shown in the theme in force then.
QIcon displayIcon(const FileItem& item);
// The glyph of a context-menu entry.
QIcon menuIcon(MenuAction action);

} // namespace explorerglyphs
