// The records of replies and connections: strict parsing, defaults, identity, text forms,
// icon choice, the call log and the help listing.
#include "rclone/apicalllognotifier.h"
#include "connections/connectioninfo.h"
#include "rclone/diskusage.h"
#include "rclone/remoteabout.h"
#include "rclone/fileitem.h"
#include "util/jsontypeerror.h"
#include "mounts/mountoptions.h"
#include "mounts/mountpoint.h"
#include "rclone/rclonecommand.h"
#include "remotes/remoteicons.h"
#include "rclone/viewhandle.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {
// Text that doesn't parse gives an empty object and no error, so a slip in a test's JSON shows up
// as missing keys.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Builds a reply whose entries can be checked from their index alone: entry i is named
// file<i>.txt, has the size 7 * i and the id id<i>. The type, time and hash are the same for all
// of them.
QByteArray listingReply(int count)
{
    QByteArray text = "{\"list\":[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each entry but the first, since JSON allows none after the last.
        if (i)
            text += ',';
        text += "{\"Path\":\"dir/file" + QByteArray::number(i) + ".txt\",\"Name\":\"file" + QByteArray::number(i)
            + ".txt\",\"Size\":" + QByteArray::number(i * 7) + ",\"MimeType\":\"text/plain; charset=utf-8\","
            "\"ModTime\":\"2024-03-01T10:00:00.123456789+01:00\",\"IsDir\":false,\"ID\":\"id" + QByteArray::number(i)
            + "\",\"Hashes\":{\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\"}}";
    }
    return text + "]}";
}
} // namespace

// The slots share no state: each builds its own records, so any of them can be run alone. Most
// feed a parser good and broken JSON and expect JsonTypeError for the broken one.
class TestRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void connectionDefaultsAndJson()
    {
        // An object without keys is accepted and equals a record built from nothing, so both ways
        // must keep the same defaults.
        auto empty = ConnectionInfo::fromJson({});
        auto constructed = ConnectionInfo::create();
        QVERIFY(*empty == *constructed);
        QCOMPARE(empty->remoteAddress, QStringLiteral("http://127.0.0.1:5572"));
        QVERIFY(empty->useAccount);
        QVERIFY(!empty->disableSSLVerification);

        // This display name marks the embedded rclone and overrules the stored false.
        auto embedded = ConnectionInfo::fromJson(json(R"({"displayName":"Embedded Rclone","isInternal":false})"));
        QVERIFY(embedded->isInternal);
        QVERIFY(ConnectionInfo::fromJson(json(R"({"disableSSLVerification":true})"))->disableSSLVerification);
        // A text isn't turned into a boolean: a key may be missing, but not of the wrong type.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, ConnectionInfo::fromJson(json(R"({"useAccount":"yes"})")));

        ConnectionInfo::Fields fields;
        fields.displayName = QStringLiteral("nas");
        fields.password = QStringLiteral("pw-secret");
        fields.userName = QStringLiteral("u");
        auto record = ConnectionInfo::create(fields);
        // Pins the order of the keys too, which isn't alphabetical as QJsonObject would write
        // them. Single quotes keep the literal readable and are swapped afterwards, so no value in
        // it may hold an apostrophe.
        QCOMPARE(record->toJsonText(),
                 QByteArray("{'isInternal':false,'disableSSLVerification':false,'displayName':'nas','remoteAddress':'http:"
                            "//127.0.0.1:5572','userName':'u','password':'pw-secret','useAccount':true,'os':'','rcloneVersion':''}")
                     .replace('\'', '"'));
        // The JSON above carries the password, the text form must not.
        QVERIFY(!record->toString().contains(QStringLiteral("pw-secret")));
    }

    void connectionEditableTextsWinAndCopiesAreIndependent()
    {
        ConnectionInfo::Fields fields;
        fields.displayName = QStringLiteral("old");
        auto record = ConnectionInfo::create(fields);
        // Connected is a passing state: the copy starts without it, and neither equality nor the
        // hash looks at it.
        record->connected = true;
        auto copy = ConnectionInfo::copy(*record);
        QVERIFY(!copy->connected);
        QVERIFY(*copy == *record);
        QCOMPARE(qHash(*copy), qHash(*record));
        // Text typed into the controller counts over the field: both the JSON and displayName give
        // it afterwards. The copy was made earlier and keeps its own text.
        record->displayNameController()->setText(QStringLiteral("new"));
        QCOMPARE(record->toJson().value("displayName").toString(), QStringLiteral("new"));
        QCOMPARE(record->displayName, QStringLiteral("new"));
        QCOMPARE(copy->displayName, QStringLiteral("old"));

        // Exactly darwin is renamed to macos; with a capital letter it is kept as given.
        record->setOs(QStringLiteral("darwin"));
        QCOMPARE(record->os(), QStringLiteral("macos"));
        record->setOs(QStringLiteral("Darwin"));
        QCOMPARE(record->os(), QStringLiteral("Darwin"));
    }

    void fileItemParsing()
    {
        // Just the required keys, with a size of -1, which is accepted like any number. What the
        // reply leaves out stays unset and isn't turned into an empty text.
        const FileItem minimal = FileItem::fromJson(json(
            R"({"IsDir":true,"MimeType":"inode/directory","ModTime":"2024-01-01T00:00:00Z","Name":"d","Path":"a/d","Size":-1})"));
        QVERIFY(minimal.isDir);
        QCOMPARE(minimal.size, -1);
        QVERIFY(!minimal.id() && !minimal.hashes() && !minimal.remote() && !minimal.displayName());
        QVERIFY(!minimal.dirty);

        // One fault in each: IsDir missing, IsDir as a text, Size as a text, and a hash that is a
        // number.
        const char* broken[] = {
            R"({"MimeType":"x","ModTime":"t","Name":"n","Path":"p","Size":1})",
            R"({"IsDir":"no","MimeType":"x","ModTime":"t","Name":"n","Path":"p","Size":1})",
            R"({"IsDir":false,"MimeType":"x","ModTime":"t","Name":"n","Path":"p","Size":"1"})",
            R"({"IsDir":false,"MimeType":"x","ModTime":"t","Name":"n","Path":"p","Size":1,"Hashes":{"md5":5}})",
        };
        for (const char* text : broken) {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, FileItem::fromJson(json(text)));
            // The list parser has to refuse the same entries as the single one, and one bad entry
            // fails the whole list.
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, FileItem::parseListReply(QByteArray("{\"list\":[") + text + "]}"));
        }
        // Broken syntax, an object without a list and an array at the top are errors; none of them
        // is read as an empty folder.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, FileItem::parseListReply("{\"list\":[}"));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, FileItem::parseListReply("{}"));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, FileItem::parseListReply("[]"));

        QCOMPARE(kErrorFileItem->name, QStringLiteral("Error"));
        QCOMPARE(kErrorFileItem->size, -1);
    }

    // The listing reply is read in place: texts with escapes, keys written with escapes, keys
    // it does not know and other keys of the reply are read as a JSON parser reads them, and
    // text after the reply is refused.
    void listReplyReadsEscapesAndRefusesTrailingText()
    {
        // A closing brace and bracket inside texts, which the reader must not take for the end.
        const QByteArray entry = "{\"IsDir\":false,\"MimeType\":\"text/plain\",\"ModTime\":\"2024-01-01T00:00:00Z\","
                                 "\"N\\u0061me\":\"a\\\"b\\u00e9\",\"Path\":\"d/a\\\"b\\u00e9\",\"Size\":3,"
                                 "\"Extra\":{\"x\":[1,{\"y\":\"}\"}]}}";
        // The nested list under before must not be taken for the real one, and the bracket in
        // after is text. The blank at the end is allowed, unlike other text.
        const QList<FileItem> items =
            FileItem::parseListReply("{\"before\":{\"list\":[]},\"list\":[" + entry + "],\"after\":\"]\"} ");
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().name, QStringLiteral("a\"b\u00e9"));
        QCOMPARE(items.first().path(), QStringLiteral("d/a\"b\u00e9"));
        QCOMPARE(items.first().size, 3);
        QCOMPARE(items.first().modTime.toString(), QStringLiteral("2024-01-01T00:00:00Z"));
        QCOMPARE(FileItem::fromJson(json(entry)).name, items.first().name);

        // In turn: a word after the reply, one brace too many, the last brace missing, and a list
        // that is an object.
        const QByteArray refused[] = {"{\"list\":[]} x", "{\"list\":[]}}", "{\"list\":[" + entry + "]",
                                      "{\"list\":{}}"};
        for (const QByteArray& reply : refused) {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, FileItem::parseListReply(reply));
        }
    }

    void largeListingParses()
    {
        // Large enough that a parser which loses its place or frees bytes too early should show it
        // in one of the entries.
        const QByteArray reply = listingReply(100000);
        const QList<FileItem> items = FileItem::parseListReply(reply);
        QCOMPARE(items.size(), 100000);
        // The parse lets the reply go behind it as it reads: every entry is read whole all the
        // same, and the caller's reply is left as it was.
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Index, name, size and id are tied together, so a skipped or doubled entry is caught
            // at the first place where they part.
            if (items.at(i).name != QStringLiteral("file%1.txt").arg(i) || items.at(i).size != i * 7
                || items.at(i).id() != QStringLiteral("id%1").arg(i))
                QFAIL(qPrintable(QStringLiteral("entry %1 read as %2").arg(i).arg(items.at(i).name)));
        }
        // The reply is built a second time and compared byte by byte, which shows that the parse
        // didn't write into the caller's array.
        QCOMPARE(reply, listingReply(100000));
        QCOMPARE(items.last().name, QStringLiteral("file99999.txt"));
        QCOMPARE(items.last().size, 99999 * 7);
        QCOMPARE(items.last().hashes()->value("md5"), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        // Both parsers agree on an entry.
        const QJsonObject first = QJsonDocument::fromJson(reply.left(reply.indexOf("},{") + 1).mid(9)).object();
        // The object was cut from the reply by hand: mid(9) drops {"list":[, which is nine
        // characters, and the cut at },{ ends just behind the first entry's closing brace.
        const FileItem viaQt = FileItem::fromJson(first);
        QCOMPARE(viaQt.path(), items.first().path());
        QCOMPARE(viaQt.id(), items.first().id());
        QCOMPARE(viaQt.modTime, items.first().modTime);
        // The nine decimals and the zone come back as written; a conversion through QDateTime
        // would keep milliseconds at best.
        QCOMPARE(items.last().modTime.toString(), QStringLiteral("2024-03-01T10:00:00.123456789+01:00"));
        QCOMPARE(items.last().mimeType, QStringLiteral("text/plain; charset=utf-8"));
        // One text of the MIME type for the whole listing, not one per entry.
        QCOMPARE(items.last().mimeType.constData(), items.first().mimeType.constData());
    }

    // A listed entry holds its path as its folder's path and its name, and what it shares
    // with the other entries once for all of them; it still reads and changes as a record of
    // its own.
    void listedEntriesAreCompleteRecords()
    {
        // The folder whose listing is read. Its path, remote and remote item are what the entries
        // are checked against below.
        FileItem folder;
        folder.setId(QString());
        folder.isDir = true;
        folder.setPath(QStringLiteral("a/b"));
        folder.setRemote(QStringLiteral("store"));
        folder.setRemoteItem(std::make_shared<RemoteItem>(QStringLiteral("store"), QStringLiteral("s3")));
        // The extra text goes inside the object, so it has to begin with a comma. The stated
        // return type makes the sum a QByteArray of its own; a deduced one could be a string
        // builder that refers to temporaries.
        const auto entry = [](const QByteArray& path, const QByteArray& name, const QByteArray& extra = {}) -> QByteArray {
            return "{\"Path\":\"" + path + "\",\"Name\":\"" + name + "\",\"Size\":1,\"MimeType\":\"text/plain\","
                   "\"ModTime\":\"2024-01-01T00:00:00Z\",\"IsDir\":false" + extra + "}";
        };
        const QByteArray reply = "{\"list\":[" + entry("a/b/x.txt", "x.txt") + ","
            + entry("a/b/y", "y", ",\"ID\":\"id-7\",\"Remote\":\"elsewhere\"") + ","
            + entry("a/bc/z", "z") + "," + entry("a/b/\\u00e9\\\"q", "\\u00e9\\\"q") + "]}";
        // The third entry, a/bc/z, begins with the letters of a/b but isn't inside it, and the
        // fourth has escapes in both path and name. Neither may be cut wrongly when the path is
        // split at the folder.
        const QList<FileItem> items = FileItem::parseListReply(reply, folder);
        QCOMPARE(items.size(), 4);
        const QStringList paths = {"a/b/x.txt", "a/b/y", "a/bc/z", QString::fromUtf8("a/b/\xc3\xa9\"q")};
        // An entry without an ID in the reply takes its path as id; the second one has an ID and
        // keeps it.
        const QStringList ids = {"a/b/x.txt", "id-7", "a/bc/z", QString::fromUtf8("a/b/\xc3\xa9\"q")};
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items.at(i).path(), paths.at(i));
            QCOMPARE(items.at(i).id(), std::optional<QString>(ids.at(i)));
            // Even the second entry, whose reply says elsewhere, has the folder's remote: the
            // folder given to the parser wins.
            QCOMPARE(items.at(i).remote(), std::optional<QString>(QStringLiteral("store")));
            QCOMPARE(items.at(i).parent()->path(), QStringLiteral("a/b"));
            QCOMPARE(items.at(i).remoteItem(), folder.remoteItem());
        }
        // Unlisted, an entry keeps the reply's own remote and has no id of its path.
        const QList<FileItem> raw = FileItem::parseListReply(reply);
        QCOMPARE(raw.at(1).remote(), std::optional<QString>(QStringLiteral("elsewhere")));
        QCOMPARE(raw.at(0).id(), std::nullopt);
        QCOMPARE(raw.at(0).path(), QStringLiteral("a/b/x.txt"));

        // A changed name leaves the path as listed; a new path leaves the id as it was; a
        // change to a copy leaves the entry and its neighbours alone.
        FileItem copy = items.first();
        copy.name = QStringLiteral("renamed");
        QCOMPARE(copy.path(), QStringLiteral("a/b/x.txt"));
        copy.setPath(QStringLiteral("c/renamed"));
        QCOMPARE(copy.path(), QStringLiteral("c/renamed"));
        // The id was taken from the path when the entry was listed, and it isn't worked out again
        // for c/renamed.
        QCOMPARE(copy.id(), std::optional<QString>(QStringLiteral("a/b/x.txt")));
        copy.setRemote(QStringLiteral("other"));
        copy.setHashes(QMap<QString, QString>{{"md5", "00"}});
        QCOMPARE(copy.remote(), std::optional<QString>(QStringLiteral("other")));
        // Entries share data, so setting a remote or hashes on the copy must first give it data of
        // its own; otherwise the whole listing would change.
        QCOMPARE(items.first().path(), QStringLiteral("a/b/x.txt"));
        QCOMPARE(items.first().remote(), std::optional<QString>(QStringLiteral("store")));
        QCOMPARE(items.first().hashes(), std::nullopt);
        QCOMPARE(items.at(1).remote(), std::optional<QString>(QStringLiteral("store")));
        // An id removed on purpose stays away and doesn't fall back to the path.
        copy.setId(std::nullopt);
        QCOMPARE(copy.id(), std::nullopt);

        // At the root of a remote a path is the name.
        folder.setPath(QString());
        // With an empty folder path no slash is put in front: the result is x.txt and not /x.txt.
        QCOMPARE(FileItem::parseListReply("{\"list\":[" + entry("x.txt", "x.txt") + "]}", folder).first().path(),
                 QStringLiteral("x.txt"));
    }

    void modTimeKeepsTextAndOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // The first is the later one: the texts part at the first decimal, where 5 is greater than
        // 1, however many digits follow.
        QTest::newRow("same zone") << QStringLiteral("2024-03-01T10:00:00.5Z") << QStringLiteral("2024-03-01T10:00:00.123456789Z");
        // Ordered by the text, not by the instant: 09:00Z is later than 10:00+02:00.
        QTest::newRow("other zones") << QStringLiteral("2024-03-01T10:00:00+02:00") << QStringLiteral("2024-03-01T09:00:00Z");
        // Where one text is the beginning of the other, the shorter comes first.
        QTest::newRow("prefix") << QStringLiteral("2024-03-01T10:00:00") << QStringLiteral("2024-03-01T10:00:00Z");
        QTest::newRow("equal") << QStringLiteral("2024-03-01T10:00:00Z") << QStringLiteral("2024-03-01T10:00:00Z");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("2024-03-01T10:00:00Z");
        QTest::newRow("longer than a time") << QStringLiteral("2024-03-01T10:00:00.123456789+01:00 and more text after it")
                                            << QStringLiteral("2024-03-01T10:00:00.123456789+01:00");
        // The longest text held in the record, and one character more.
        QTest::newRow("longest packed") << QStringLiteral("2024-03-01T10:00:00.123456789+01:00:00:00:00:0")
                                        << QStringLiteral("2024-03-01T10:00:00.123456789+01:00:00:00:00:");
        // 47 characters against 46, so a text too long to be packed is compared with one that
        // still fits, and the order must hold across both forms.
        QTest::newRow("one past packed") << QStringLiteral("2024-03-01T10:00:00.123456789+01:00:00:00:00:00")
                                         << QStringLiteral("2024-03-01T10:00:00.123456789+01:00:00:00:00:0");
        QTest::newRow("not ASCII") << QString::fromUtf8("2024-03-01T10:00:00Z\xc3\xa9") << QStringLiteral("2024-03-01T10:00:00Za");
    }

    void modTimeKeepsTextAndOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const ModTime timeA(a);
        const ModTime timeB(b);
        QCOMPARE(timeA.toString(), a);
        QCOMPARE(timeB.toString(), b);
        QCOMPARE(timeA.isEmpty(), a.isEmpty());
        const QByteArray utf8 = a.toUtf8();
        // Built from UTF-8 bytes, the time has to give the same text as when built from a QString.
        QCOMPARE(ModTime::fromUtf8(utf8.constData(), utf8.size()).toString(), a);
        // A comparison promises no more than its sign, so both results are brought to -1, 0 or 1
        // before they are compared.
        const auto sign = [](int value) { return (value > 0) - (value < 0); };
        QCOMPARE(sign(timeA.compare(timeB)), sign(QString::compare(a, b, Qt::CaseSensitive)));
        // Asked the other way round the sign must flip, or sorting by these times would have no
        // defined order.
        QCOMPARE(sign(timeB.compare(timeA)), sign(QString::compare(b, a, Qt::CaseSensitive)));
        QCOMPARE(timeA == timeB, a == b);
    }

    void remoteItemIdentityAndText()
    {
        RemoteItem a(QStringLiteral("s"), QStringLiteral("s3"),
                     {.displayName = QStringLiteral("S"), .isLocal = false,
                      .options = QJsonObject{{"secret_access_key", "KEY-123"}}, .path = {}, .provider = QStringLiteral("AWS")});
        RemoteItem b(QStringLiteral("s"), QStringLiteral("s3"),
                     {.displayName = std::nullopt, .isLocal = false, .options = std::nullopt, .path = {}, .provider = QStringLiteral("AWS")});
        // The two differ in display name and options and are still the same remote; the different
        // path below parts them. Equal records need equal hashes, or a QSet or QHash would hold
        // both.
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        b.path = QStringLiteral("x");
        QVERIFY(!(a == b));
        QVERIFY(!a.toString().contains(QStringLiteral("KEY-123")));
        QVERIFY(a.toString().startsWith(QStringLiteral("RemoteItem: remoteName: s (displayName: S, remoteType: s3")));
        // The key is kept out of the text form but still given to a caller who asks for the option
        // by name.
        QCOMPARE(a.getOption(QStringLiteral("secret_access_key"))->toString(), QStringLiteral("KEY-123"));
        QVERIFY(!a.getFeature().has_value());
        QVERIFY(a.getHashes().isEmpty());
    }

    void remoteIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("icon");
        // An s3 provider key is looked up by the display name the provider table gives it.
        QTest::newRow("aws") << "s" << "s3" << "AWS" << "AWS.svg";
        // TencentCOS isn't an icon's name itself; the way through the display name is what finds
        // Tencent.svg.
        QTest::newRow("tencent") << "s" << "s3" << "TencentCOS" << "Tencent.svg";
        QTest::newRow("lyve") << "s" << "s3" << "LyveCloud" << "Seagate.svg";
        QTest::newRow("minio, its key is its name") << "s" << "s3" << "Minio" << "MINIO.svg";
        // A provider without an icon of its own falls back to the icon of the type.
        QTest::newRow("other") << "s" << "s3" << "Other" << "S3.svg";
        QTest::newRow("upper type") << "s" << "S3" << "Other" << "S3.svg";
        // The provider counts for s3 alone: with the type drive, AWS changes nothing.
        QTest::newRow("drive") << "g" << "drive" << "AWS" << "GoogleDrive.svg";
        QTest::newRow("unknown") << "u" << "unknown" << "" << "local.svg";
        QTest::newRow("koofr other") << "k" << "koofr" << "digistorage" << "Koofr.svg";
        // The name / marks the local root and decides before the type, which alone would give
        // GoogleDrive.svg.
        QTest::newRow("local root") << "/" << "drive" << "" << "local.svg";
    }
    void remoteIcons()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, provider);
        QFETCH(QString, icon);
        RemoteItem::Extras extras;
        // An empty cell stands for a remote without a provider, so the field is left unset and not
        // set to an empty text.
        if (!provider.isEmpty())
            extras.provider = provider;
        QCOMPARE(RemoteItem(name, type, extras).getIconPath(), remoteicons::assetPath(icon));
    }

    void iconTables()
    {
        // The sizes are pinned, so adding or removing an icon means changing the number here.
        QCOMPARE(remoteicons::providerIcons().size(), 36);
        QCOMPARE(remoteicons::typeIcons().size(), 62);
        QCOMPARE(RemoteItem::getIcon(QStringLiteral("iCloud Drive")), remoteicons::assetPath(QStringLiteral("icloud.svg")));
        QCOMPARE(RemoteItem::getIcon(QStringLiteral("nosuch")), remoteicons::assetPath(QStringLiteral("local.svg")));
        // The two tables spell this file with a small and a capital g. Each spelling is checked as
        // it stands.
        QCOMPARE(remoteicons::providerIcons().value("GCS"), QStringLiteral("googleStorage.svg"));
        QCOMPARE(remoteicons::typeIcons().value("google cloud storage"), QStringLiteral("GoogleStorage.svg"));
    }

    void mountOptions()
    {
        const QJsonObject merged = json(R"({"mount":{"AllowOther":false,"VolumeName":"vol"},
            "vfs":{"ReadOnly":false,"DirCacheTime":300000000000,"CacheMode":3,"CacheMaxAge":3600000000000,
                   "CacheMaxSize":-1,"DirPerms":511,"FilePerms":438},"mountTypes":["mount","cmount"]})");
        MountOptions options = MountOptions::fromJson(merged);
        // NetworkMode is missing from the JSON and becomes false, so a single option may be left
        // out.
        QVERIFY(!options.mount.networkMode);
        // The number is an index into off, minimal, writes, full: 3 gives full.
        QCOMPARE(options.vfs.cacheMode, QStringLiteral("full"));
        // The permissions show as the plain decimal number from the JSON, not in octal, where 511
        // would be 777.
        QCOMPARE(options.vfs.dirPermsText, QStringLiteral("511"));
        QCOMPARE(options.vfs.dirCacheTimeText, QStringLiteral("300000000000"));
        QCOMPARE(options.mount.volumeNameText, QStringLiteral("vol"));
        QCOMPARE(options.cacheModes, QStringList({"off", "minimal", "writes", "full"}));
        options.selectedCacheMode = QStringLiteral("full");
        options.vfs.cacheMaxSizeText = QStringLiteral("99");
        options.mount.volumeNameText = QStringLiteral("edited");
        // A copy starts from the values that were read, not from what was typed since: 99 goes
        // back to -1, edited to vol, and the chosen cache mode is empty again.
        MountOptions copy = MountOptions::copy(options);
        QCOMPARE(copy.selectedCacheMode, QString());
        QCOMPARE(copy.vfs.cacheMaxSizeText, QStringLiteral("-1"));
        QCOMPARE(copy.mount.volumeNameText, QStringLiteral("vol"));
        QCOMPARE(copy.mountTypes, QStringList({"mount", "cmount"}));

        // 4 is one past the last index, -1 lies before the first, and a boolean or null is no
        // index at all: each falls back to writes without an error.
        for (const QJsonValue& mode : {QJsonValue(4), QJsonValue(-1), QJsonValue(true), QJsonValue()})
            QCOMPARE(VFSOption::cacheModeFromJson(mode), QStringLiteral("writes"));
        QCOMPARE(VFSOption::cacheModeFromJson(QStringLiteral("minimal")), QStringLiteral("minimal"));

        QJsonObject missing = merged;
        // A whole section missing is an error, although a single key inside one may be.
        missing.remove("vfs");
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, MountOptions::fromJson(missing));
        QJsonObject wrong = merged;
        wrong["mount"] = QJsonObject{{"AllowOther", "no"}, {"VolumeName", "v"}};
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, MountOptions::fromJson(wrong));
        QCOMPARE((MountPoint{"left:", "/mnt/l"}).toString(), QStringLiteral("MountPoint(fs: left:, mountPoint: /mnt/l)"));
    }

    void replyRecords()
    {
        const RemoteFsInfo info = RemoteFsInfo::fromJson(json(
            R"({"Name":"l","Precision":1,"Root":"/","String":"x","Features":{"About":true,"PublicLink":false},"Hashes":["md5"],
                "MetadataInfo":{"System":{"mtime":{"Help":"h","Type":"RFC 3339","Example":"e"}},"Help":"h"}})"));
        QCOMPARE(info.features->value("About"), true);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, RemoteFsInfo::fromJson(json(R"({"Precision":"1"})")));
        // Numbers the reply leaves out become -1, which tells unknown apart from a real 0.
        QCOMPARE(RemoteAbout::fromJson(json(R"({"free":5})")), (RemoteAbout{5, -1, -1}));
        const DiskUsage usage = DiskUsage::fromJson(json(R"({"dir":"/","info":{"Free":1}})"));
        QCOMPARE(usage.toString(), QStringLiteral("DiskUsage(dir: /, info: {Free: 1})"));
        // Two objects built in different ways, from JSON and directly, must hash alike when their
        // contents are equal.
        QCOMPARE(qHash(usage), qHash(DiskUsage(QStringLiteral("/"), {{"Free", 1}})));
        QCOMPARE(usage.toJson(), json(R"({"dir":"/","info":{"Free":1}})"));
    }

    void helpParsing()
    {
        // Sets several traps: a line that looks like a command before the heading, a command
        // without a description, an empty line amid the list, and an indented line after the
        // closing Use line.
        const QString help = QStringLiteral(
            "Usage:\n  rclone [flags]\n\ncopy  not a command\nAvailable Commands:\n"
            "  about       Get quota information from the remote.\n  authorize\n\n"
            "  copy        Copy files from source to dest,   skipping identical files.\n"
            "Use \"rclone [command] --help\" for more information about a command.\n  late  ignored\n");
        const QList<RcloneCommand> commands = RcloneCommand::parseHelp(help);
        // The empty line doesn't end the list, since copy still counts; the Use line does, since
        // late doesn't.
        QCOMPARE(commands.size(), 3);
        QCOMPARE(commands.at(0), (RcloneCommand{"about", "Get quota information from the remote."}));
        QCOMPARE(commands.at(1), (RcloneCommand{"authorize", ""}));
        // The three blanks after dest, are drawn together into one.
        QCOMPARE(commands.at(2).description, QStringLiteral("Copy files from source to dest, skipping identical files."));
    }

    void callLog()
    {
        APICallLogNotifier log;
        // The spies record from here on, so they must exist before the first call.
        QSignalSpy spy(&log, &StateNotifierBase::changed);
        QSignalSpy networkErrors(&log, &APICallLogNotifier::networkErrorRaised);
        bool shown = false;
        // The handle asks the function at each call and doesn't remember an answer. The variable
        // is captured by reference, so setting it to true below makes the same handle count as
        // shown.
        const ViewHandle view([&shown] { return shown; });
        // No view, or a view that is not shown: no entry and nothing told.
        log.addAPICallLog(ViewHandle(), "ERROR", "Copy", OperationStatus::failed, "Status Code: 500", true);
        log.addAPICallLog(view, "ERROR", "Copy", OperationStatus::failed, "Status Code: 500", true);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(networkErrors.size(), 0);
        shown = true;
        log.addAPICallLog(view, "INFO", "Copy", OperationStatus::success, "{}", true);
        log.addAPICallLog(view, "ERROR", "Sync", OperationStatus::failed, "Status Code: 500");
        log.addAPICallLog(view, "ERROR", "Mount", OperationStatus::exception, "refused", true);
        // One change is told for each of the three entries added while the view is shown; the two
        // calls before left no trace.
        QCOMPARE(spy.size(), 3);
        QCOMPARE(log.state().size(), 3);
        // The newest entry stands first: Mount was added last.
        QCOMPARE(log.state().first().name, QStringLiteral("Mount"));
        QCOMPARE(log.state().last().name, QStringLiteral("Copy"));
        // Just the third call raises it. The first has the flag but succeeded, and the second
        // failed without the flag.
        QCOMPARE(networkErrors.size(), 1);
        const APICallLog told = networkErrors.first().at(0).value<APICallLog>();
        // The signal carries the very entry that went into the log, as a value inside a QVariant.
        QCOMPARE(told, log.state().first());
        QCOMPARE(operationStatusText(told.status), QStringLiteral("OperationStatus.exception"));
        log.clearLogs();
        QVERIFY(log.state().isEmpty());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
