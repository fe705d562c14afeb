/*
 * Maps file names, extensions and MIME types to the type text and icon shown for an entry. One
 * table of known extensions supplies both the text and the glyph, so the two agree for a listed
 * extension. The text lookup falls back to Qt's MIME database, while the icon lookup uses only the
 * entry's name and its folder flag.
 */
#include "explorer/filetypes.h"

#include <QHash>
#include <QMimeDatabase>

namespace filetypes {

namespace {

struct KnownType {
    QString text;
    Glyph glyph;
};

const QHash<QString, KnownType>& knownTypes()
{
    // Built on the first call and constant afterwards, so callers may hold iterators into it
    // across calls.
    static const QHash<QString, KnownType> table = [] {
        QHash<QString, KnownType> t;
        // Keys are lower case without the dot and are matched exactly. Listing an extension twice
        // would keep the later entry, because insert replaces the value.
        const auto add = [&t](std::initializer_list<const char*> extensions, const char* text, Glyph glyph) {
            for (const char* extension : extensions)
                t.insert(QString::fromLatin1(extension), KnownType{QString::fromLatin1(text), glyph});
        };
        add({"zip", "rar", "7z", "dmg"}, "Archive", Glyph::archiveOutlined);
        add({"exe"}, "Application", Glyph::filePresentOutlined);
        add({"txt"}, "Text Document", Glyph::article);
        add({"pdf"}, "PDF Document", Glyph::pdfDocument);
        add({"doc", "docx"}, "Word Document", Glyph::article);
        add({"xls", "xlsx"}, "Excel Document", Glyph::article);
        add({"ppt"}, "PowerPoint Document", Glyph::article);
        add({"jpg", "jpeg", "png", "gif"}, "Image", Glyph::image);
        add({"mp3", "wav", "flac"}, "Audio", Glyph::audioTrack);
        add({"mp4", "avi", "mkv"}, "Video", Glyph::videoFile);
        add({"msi", "pkg"}, "Installer", Glyph::appRegistration);
        return t;
    }();
    return table;
}

} // namespace

QString getDisplayFileType(const QString& extension, const QString& mimeType)
{
    const auto it = knownTypes().constFind(extension);
    if (it != knownTypes().constEnd())
        return it->text;
    if (mimeType.isEmpty())
        return {};
    // For a type outside the table the text is the MIME type's preferred suffix, or empty when Qt
    // doesn't know the type.
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType.toLower());
    return type.isValid() ? type.preferredSuffix() : QString();
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the part after the last dot counts: "a.tar.gz" gives "gz", "a." gives an empty string,
    // and "README" comes back whole.
    return dot < 0 ? name : name.mid(dot + 1);
}

Glyph getDisplayIconData(const FileItem& item)
{
    // The two dot names are tested before isDir, otherwise such an entry flagged as a folder would
    // get the folder glyph.
    if (item.name == QLatin1String(".."))
        return Glyph::arrowUpward;
    if (item.name == QLatin1String("."))
        return Glyph::arrowDownward;
    // Tested before the extension, so a folder called "old.zip" still shows as a folder.
    if (item.isDir)
        return Glyph::folder;
    const auto it = knownTypes().constFind(extensionOf(item.name));
    return it != knownTypes().constEnd() ? it->glyph : Glyph::filePresent;
}

DisplayIcon getDisplayIcon(const FileItem& item)
{
    const Glyph glyph = getDisplayIconData(item);
    // The colour follows the glyph, not isDir, so a ".." entry gets kOtherColor even when it is a
    // folder.
    return {glyph, glyph == Glyph::folder ? kFolderColor : kOtherColor};
}

QString glyphName(Glyph glyph)
{
    switch (glyph) {
    case Glyph::archiveOutlined: return QStringLiteral("archive_outlined");
    case Glyph::filePresentOutlined: return QStringLiteral("file_present_outlined");
    case Glyph::article: return QStringLiteral("article");
    case Glyph::pdfDocument: return QStringLiteral("picture_as_pdf");
    case Glyph::image: return QStringLiteral("image");
    case Glyph::audioTrack: return QStringLiteral("audiotrack");
    case Glyph::videoFile: return QStringLiteral("video_file");
    case Glyph::appRegistration: return QStringLiteral("app_registration");
    case Glyph::filePresent: return QStringLiteral("file_present");
    case Glyph::folder: return QStringLiteral("folder");
    case Glyph::arrowUpward: return QStringLiteral("arrow_upward");
    case Glyph::arrowDownward: return QStringLiteral("arrow_downward");
    }
    // Reached only for a value that matches no case; it gives the same name as the plain file
    // glyph.
    return QStringLiteral("file_present");
}

} // namespace filetypes
