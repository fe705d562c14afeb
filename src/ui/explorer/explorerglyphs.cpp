/*
 * Paints small pixmaps and icons from outlines whose coordinates are fractions of the requested
 * size, so the same outline scales with it. The two pixmap functions derive a line colour with
 * readableGraphic, start from a transparent square and pass a painter to the drawing helpers.
 * displayIcon and two of the menu entries wrap these pixmaps in themeDrawnIcon callbacks, which
 * receive the size to paint; the other menu entries take the application style's standard icons.
 */
#include "explorer/explorerglyphs.h"

#include "kit/apptheme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace explorerglyphs {

namespace {

// The fill is needed because a new QPixmap starts with undefined pixels; without it the area
// around a glyph would show whatever was in memory.
QPixmap blank(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Fills the outline in `color` itself and strokes it in `ink` where the two differ. The edge is a
// sixteenth of the size but at least one pixel wide: 1 at size 16, 2 at size 32.
void drawFolder(QPainter& p, const QColor& color, const QColor& ink, qreal s)
{
    QPainterPath path;
    path.moveTo(0.08 * s, 0.22 * s);
    path.lineTo(0.40 * s, 0.22 * s);
    path.lineTo(0.48 * s, 0.32 * s);
    path.lineTo(0.92 * s, 0.32 * s);
    path.lineTo(0.92 * s, 0.82 * s);
    path.lineTo(0.08 * s, 0.82 * s);
    path.closeSubpath();
    p.fillPath(path, color);
    // A fill too pale for the surfaces it is on gets an edge that stands out from them.
    if (ink != color) {
        p.setPen(QPen(ink, qMax<qreal>(1.0, s / 16.0)));
        p.drawPath(path);
    }
}

// The page is stroked and not filled, so what lies behind it shows through. The label is drawn
// with the pen set for the outline and therefore has the same colour.
void drawPage(QPainter& p, const QColor& color, qreal s, const QString& label)
{
    QPainterPath page;
    page.moveTo(0.20 * s, 0.08 * s);
    page.lineTo(0.62 * s, 0.08 * s);
    page.lineTo(0.82 * s, 0.28 * s);
    page.lineTo(0.82 * s, 0.92 * s);
    page.lineTo(0.20 * s, 0.92 * s);
    page.closeSubpath();
    p.setPen(QPen(color, qMax<qreal>(1.0, s / 14.0)));
    p.drawPath(page);
    // The two strokes of the folded corner: they meet at (0.62, 0.28), and the slanted side of the
    // outline closes the triangle.
    p.drawLine(QPointF(0.62 * s, 0.08 * s), QPointF(0.62 * s, 0.28 * s));
    p.drawLine(QPointF(0.62 * s, 0.28 * s), QPointF(0.82 * s, 0.28 * s));
    if (label.isEmpty())
        return;
    QFont font = p.font();
    // Cut to whole pixels, with 5 as the floor: size 32 gives 8, while size 16 gives 4 and is
    // raised to 5.
    font.setPixelSize(qMax(5, int(s * 0.26)));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0.14 * s, 0.40 * s, 0.74 * s, 0.44 * s), Qt::AlignCenter, label);
}

// Positive angles turn clockwise because the y axis points down: 0 leaves the arrow pointing
// right, 90 points it down, -90 up. The origin moves to the centre first, since rotation is about
// the origin; otherwise the arrow would swing out of the pixmap.
void drawArrow(QPainter& p, const QColor& color, qreal s, qreal angle)
{
    p.save();
    p.translate(s / 2, s / 2);
    p.rotate(angle);
    QPainterPath arrow;  // pointing right
    arrow.moveTo(-0.36 * s, -0.07 * s);
    arrow.lineTo(0.08 * s, -0.07 * s);
    arrow.lineTo(0.08 * s, -0.26 * s);
    arrow.lineTo(0.38 * s, 0);
    arrow.lineTo(0.08 * s, 0.26 * s);
    arrow.lineTo(0.08 * s, 0.07 * s);
    arrow.lineTo(-0.36 * s, 0.07 * s);
    arrow.closeSubpath();
    p.fillPath(arrow, color);
    p.restore();
}

// An empty result means a page without a label: drawPage stops after the outline then.
QString labelOf(filetypes::Glyph glyph)
{
    using filetypes::Glyph;
    switch (glyph) {
    case Glyph::archiveOutlined: return QStringLiteral("ZIP");
    case Glyph::filePresentOutlined: return QStringLiteral("EXE");
    case Glyph::article: return QStringLiteral("\u2261");
    case Glyph::pdfDocument: return QStringLiteral("PDF");
    case Glyph::image: return QStringLiteral("\u25B2");
    case Glyph::audioTrack: return QStringLiteral("\u266A");
    case Glyph::videoFile: return QStringLiteral("\u25B6");
    case Glyph::appRegistration: return QStringLiteral("\u25A6");
    default: return {};
    }
}

} // namespace

QPixmap glyphPixmap(filetypes::Glyph glyph, const QColor& color, int size, const QColor& background)
{
    // Its lines in a colour that stands out from what it stands on.
    const QColor ink = readableGraphic(color, background);
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    // The folder takes both colours, as it is a filled area with an optional edge; the other
    // glyphs are drawn in `ink` alone.
    case filetypes::Glyph::folder: drawFolder(p, color, ink, size); break;
    case filetypes::Glyph::arrowUpward: drawArrow(p, ink, size, -90); break;
    case filetypes::Glyph::arrowDownward: drawArrow(p, ink, size, 90); break;
    default: drawPage(p, ink, size, labelOf(glyph)); break;
    }
    return pixmap;
}

QPixmap shapePixmap(Shape shape, const QColor& wanted, int size)
{
    const QColor color = readableGraphic(wanted);
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (shape) {
    case Shape::forwardArrow: drawArrow(p, color, s, 0); break;
    case Shape::plus:
        // Both bars are centred on 0.5 (0.42 + 0.16 / 2 and 0.14 + 0.72 / 2), so the four arms are
        // equally long.
        p.fillRect(QRectF(0.42 * s, 0.14 * s, 0.16 * s, 0.72 * s), color);
        p.fillRect(QRectF(0.14 * s, 0.42 * s, 0.72 * s, 0.16 * s), color);
        break;
    case Shape::error:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(0.06 * s, 0.06 * s, 0.88 * s, 0.88 * s));
        // An exclamation mark in the disc: the bar ends at 0.60 and the dot starts at 0.66, which
        // leaves a gap in the disc's colour.
        p.fillRect(QRectF(0.44 * s, 0.22 * s, 0.12 * s, 0.38 * s), Qt::white);
        p.fillRect(QRectF(0.44 * s, 0.66 * s, 0.12 * s, 0.12 * s), Qt::white);
        break;
    }
    return pixmap;
}

QIcon displayIcon(const FileItem& item)
{
    const filetypes::DisplayIcon icon = filetypes::getDisplayIcon(item);
    const filetypes::Glyph glyph = icon.glyph;
    const QColor colour(icon.color);
    // Drawn at the size it is shown, in the theme in force then.
    return themeDrawnIcon([glyph, colour](const QSize& size) {
        // The shorter side keeps the glyph square and inside the area: 24 by 16 is painted at 16.
        return glyphPixmap(glyph, colour, std::min(size.width(), size.height())).toImage();
    });
}

QIcon menuIcon(MenuAction action)
{
    QStyle* style = QApplication::style();
    switch (action) {
    case MenuAction::sync: return style->standardIcon(QStyle::SP_BrowserReload);
    case MenuAction::mount: return style->standardIcon(QStyle::SP_DriveHDIcon);
    case MenuAction::download: return style->standardIcon(QStyle::SP_ArrowDown);
    case MenuAction::upload: return style->standardIcon(QStyle::SP_ArrowUp);
    case MenuAction::cut:
        return themeDrawnIcon([](const QSize& size) {
            return shapePixmap(Shape::forwardArrow, Qt::gray, std::min(size.width(), size.height())).toImage();
        });
    case MenuAction::copy:
        return themeDrawnIcon([](const QSize& size) {
            return shapePixmap(Shape::plus, Qt::gray, std::min(size.width(), size.height())).toImage();
        });
    case MenuAction::paste: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case MenuAction::deleteItem: return style->standardIcon(QStyle::SP_TrashIcon);
    case MenuAction::rename: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case MenuAction::newFolder: return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case MenuAction::openInExplorer: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case MenuAction::getSize: return style->standardIcon(QStyle::SP_FileDialogInfoView);
    case MenuAction::publicLink: return style->standardIcon(QStyle::SP_DirLinkIcon);
    case MenuAction::reload: return style->standardIcon(QStyle::SP_BrowserReload);
    case MenuAction::info: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
    // Reached for a value outside the listed cases, which gets a null icon.
    return {};
}

} // namespace explorerglyphs
