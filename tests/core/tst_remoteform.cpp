// The remote form's model over rclone 1.60.1's own provider list: which options are basic and
// in what order, provider filters, masked secrets, the stored values of an edited remote and
// what a save sends, and the upstream fields of union and combine remotes.
#include "remotes/remoteform.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Parses each object of the "providers" array in rclone's saved reply into a ProviderItem. A file
// that cannot be opened gives an empty list rather than a failure here; the row count in
// initTestCase() catches that before the other tests run.
QList<ProviderItem> rcloneBackends()
{
    QFile file(QStringLiteral(NIMBARA_TEST_DATA_DIR "/rclone-1.60.1-config-providers.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<ProviderItem> items;
    const QJsonObject reply = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue& value : reply.value(QStringLiteral("providers")).toArray())
        items.append(ProviderItem::fromJson(value.toObject()));
    return items;
}

// Built on the first call and then kept for the rest of the run. Since the tests share it, it is
// handed out as const: a test that needs changes makes them on its own form, not on this table.
const QList<NewRemoteProviderItem>& entries()
{
    static const QList<NewRemoteProviderItem> list = getNewRemoteProviderItems(rcloneBackends());
    return list;
}

// Returns a copy of the first row whose key matches. Keys are those of the picker's rows, not
// always rclone's backend names: s3 is split into rows such as "AWS", "Minio" and "Wasabi", while
// "sftp" is keyed by its backend. An unknown key gives a default-constructed row, so a misspelt
// one shows up only in the checks that follow.
NewRemoteProviderItem entry(const QString& key)
{
    for (const NewRemoteProviderItem& item : entries()) {
        if (item.providerInfo.provider == key)
            return item;
    }
    return {};
}

// The option of that name that applies to the form's provider (rclone lists some names once
// per group of providers).
int indexOf(const RemoteForm& form, const QString& name)
{
    // The name alone is not enough: with the form set to Minio, a "region" option filtered to
    // other providers is passed over and the search goes on. The result is -1 if none applies, and
    // that must not be used as an index into options().
    for (int index = 0; index < form.options().size(); ++index) {
        const Option& option = form.options().at(index);
        if (option.name == name && RemoteForm::shouldShowOption(option.provider, form.selectedProviderType()))
            return index;
    }
    return -1;
}

// The compact JSON text of what a save would send. Tests compare it whole, so a surplus key fails
// just as a missing one does. Key order counts too: "provider" is expected before
// "no_check_bucket", which is not alphabetical.
QString sent(const RemoteForm& form)
{
    return QString::fromStdString(form.parameters().dump());
}

// Makes an option of the test's own, to be appended to a form's list. Its required, advanced and
// provider members keep their defaults until the test sets them.
Option option(const QString& name, const QString& type = QStringLiteral("string"), bool isPassword = false)
{
    Option o;
    o.name = name;
    o.type = type;
    o.isPassword = isPassword;
    return o;
}

} // namespace

// Form tests start from a fresh RemoteForm and fill it in one of two ways: setProvider() with a
// table row for a new remote, or loadStored() with the stored JSON for an edited one. They then
// change options by index and check visibility, checkToSave() and the body from sent(). The static
// helpers of RemoteForm are tested directly, without a form.
class TestRemoteForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // When initTestCase() fails, QTest runs none of the test functions, so an unreadable or
        // cut-down provider list is reported once, here, and not as a row of puzzling failures.
        QVERIFY(entries().size() > 50);
    }

    void awsFieldOrderAndFixedValues()
    {
        RemoteForm form;
        form.setProvider(entry(QStringLiteral("AWS")));
        QCOMPARE(form.selectedProviderType(), QStringLiteral("AWS"));
        // The order matters as well as the membership, because the lists are compared element by
        // element.
        const QStringList basic{QStringLiteral("provider"), QStringLiteral("access_key_id"),
                                QStringLiteral("secret_access_key"), QStringLiteral("region"),
                                QStringLiteral("no_check_bucket")};
        QStringList shown;
        for (int index = 0; index < form.options().size(); ++index) {
            if (form.isOptionVisible(index, false))
                shown.append(form.options().at(index).name);
        }
        QCOMPARE(shown, basic);
        // Every other option is advanced, after the basic ones.
        bool advancedSeen = false;
        // This goes over the whole list, including options that a provider filter hides and the
        // loop above therefore skipped. Once an advanced option has been seen, a basic one after
        // it fails, and the message names it.
        for (const Option& o : form.options()) {
            if (o.advanced)
                advancedSeen = true;
            else
                QVERIFY2(!advancedSeen && basic.contains(o.name), qPrintable(o.name));
        }
        // The optional separates an option without a fixed value from one fixed to an empty
        // string.
        QCOMPARE(form.fixedValue(QStringLiteral("provider")), std::optional<QString>(QStringLiteral("AWS")));
        // Untouched, a new AWS remote sends its provider and no_check_bucket.
        form.setRemoteName(QStringLiteral("aws"));
        QCOMPARE(sent(form), QStringLiteral(R"({"provider":"AWS","no_check_bucket":"true"})"));
        // The picker's own entry is left as it was.
        QVERIFY(!entry(QStringLiteral("AWS")).options->at(0).modified);
    }

    void necessaryOptionEntries_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("parsed");
        QTest::newRow("plain and fixed") << QStringList{QStringLiteral(" user "), QStringLiteral(" url = http://x ")}
                                         << QStringList{QStringLiteral("user="), QStringLiteral("url=http://x")};
        QTest::newRow("two equals signs dropped")
            << QStringList{QStringLiteral("a=b=c"), QStringLiteral("host")} << QStringList{QStringLiteral("host=")};
        QTest::newRow("empty") << QStringList() << QStringList();
    }

    void necessaryOptionEntries()
    {
        // This local list hides the entries() helper for the rest of the function.
        QFETCH(QStringList, entries);
        QFETCH(QStringList, parsed);
        QStringList actual;
        // The pair is joined again for comparison, so a name without a value shows as "user=".
        for (const auto& [name, value] : RemoteForm::parseNecessaryOptions(entries))
            actual.append(name + u'=' + value);
        QCOMPARE(actual, parsed);
    }

    // A filter is a comma-separated list of whole provider names. A leading "!" turns the whole
    // list round, not just its first name: "!AWS,Minio" hides the option from Minio too and shows
    // it to Ceph.
    void providerFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << QString() << QStringLiteral("AWS") << true;
        QTest::newRow("one, same") << QStringLiteral("AWS") << QStringLiteral("AWS") << true;
        QTest::newRow("one, other") << QStringLiteral("AWS") << QStringLiteral("Minio") << false;
        QTest::newRow("member of a list") << QStringLiteral("Ceph,AWS,Minio") << QStringLiteral("AWS") << true;
        // "AWSX" begins with "AWS" but is another name, so a search for the text inside the filter
        // would give the wrong answer.
        QTest::newRow("not a prefix match") << QStringLiteral("AWSX,Ceph") << QStringLiteral("AWS") << false;
        QTest::newRow("negated list excludes its first") << QStringLiteral("!AWS,Minio") << QStringLiteral("AWS")
                                                         << false;
        QTest::newRow("negated list excludes its last") << QStringLiteral("!AWS,Minio") << QStringLiteral("Minio")
                                                        << false;
        QTest::newRow("negated list admits others") << QStringLiteral("!AWS,Minio") << QStringLiteral("Ceph") << true;
        QTest::newRow("empty provider, listed filter") << QStringLiteral("AWS") << QString() << false;
    }

    void providerFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, provider);
        QFETCH(bool, shown);
        // A null string in the data row stands for an option without a filter. The test is
        // isNull(), not isEmpty(), so an empty filter could still be passed on as a filter of its
        // own.
        const std::optional<QString> f = filter.isNull() ? std::nullopt : std::optional<QString>(filter);
        QCOMPARE(RemoteForm::shouldShowOption(f, provider), shown);
    }

    // The same rule decides what is shown, what blocks a save and what is sent.
    void filtersAgreeOnDisplaySaveAndSend()
    {
        RemoteForm form;
        form.setProvider(entry(QStringLiteral("Minio")));
        form.setRemoteName(QStringLiteral("m"));
        const int region = indexOf(form, QStringLiteral("region"));
        QVERIFY(region >= 0);
        // rclone 1.60.1 lists several "region" options: the form keeps the first that applies.
        int shownRegions = 0;
        // Advanced options are asked for here as well, so a second "region" cannot escape the
        // count by merely being advanced.
        for (int index = 0; index < form.options().size(); ++index) {
            if (form.options().at(index).name == QLatin1String("region") && form.isOptionVisible(index, true))
                ++shownRegions;
        }
        QCOMPARE(shownRegions, 1);
        // Every option of that name gets a value, even those filtered away from Minio, and the
        // body must still hold the key a single time.
        for (int index = 0; index < form.options().size(); ++index) {
            if (form.options().at(index).name == QLatin1String("region"))
                form.setOptionValue(index, QStringLiteral("eu-1"));
        }
        const QString body = sent(form);
        QCOMPARE(body.count(QStringLiteral("\"region\"")), 1);

        // A required option filtered to this provider blocks the save; one filtered away does not.
        RemoteForm aws;
        aws.setProvider(entry(QStringLiteral("AWS")));
        aws.setRemoteName(QStringLiteral("a"));
        // options() gives access to the form's own list, so the two additions take part in the
        // checks below. They end up last: only_aws at size() - 2 and not_aws at size() - 1.
        aws.options().append(option(QStringLiteral("only_aws")));
        aws.options().last().required = true;
        aws.options().last().provider = QStringLiteral("Ceph,AWS");
        aws.options().append(option(QStringLiteral("not_aws")));
        aws.options().last().required = true;
        aws.options().last().provider = QStringLiteral("!AWS,Ceph");
        const RemoteForm::SaveCheck check = aws.checkToSave();
        QVERIFY(!check.valid);
        // Only only_aws is reported. The filter "!AWS,Ceph" excludes AWS, so not_aws is ignored
        // although it is required and empty, and it stays empty when the form becomes valid below.
        QCOMPARE(check.missingOption, std::optional<int>(aws.options().size() - 2));
        aws.setOptionValue(aws.options().size() - 2, QStringLiteral("x"));
        QVERIFY(aws.checkToSave().valid);
    }

    // Walks a new sftp remote from empty to valid. A missing name and a missing option are
    // reported separately, and missingOption is an index into options(), so the form can point to
    // the field that needs filling.
    void saveChecks()
    {
        RemoteForm form;
        form.setProvider(entry(QStringLiteral("sftp")));
        RemoteForm::SaveCheck check = form.checkToSave();
        QVERIFY(!check.valid);
        QVERIFY(check.nameMissing);
        form.setRemoteName(QStringLiteral("server"));
        check = form.checkToSave();
        QVERIFY(!check.valid);  // host is required
        QCOMPARE(form.options().at(*check.missingOption).name, QStringLiteral("host"));
        form.setOptionValue(*check.missingOption, QStringLiteral("example.org"));
        QVERIFY(form.checkToSave().valid);

        // A required option among the advanced ones counts while hidden, and is named.
        RemoteForm hidden;
        hidden.setProvider(entry(QStringLiteral("sftp")));
        hidden.setRemoteName(QStringLiteral("server"));
        // With the host filled in, the option appended next is the only thing left that can block
        // the save.
        hidden.setOptionValue(indexOf(hidden, QStringLiteral("host")), QStringLiteral("h"));
        hidden.options().append(option(QStringLiteral("hidden_required")));
        hidden.options().last().required = true;
        hidden.options().last().advanced = true;
        check = hidden.checkToSave();
        QVERIFY(!check.valid);
        // The visible form looks complete at this point, so the check has to say which hidden
        // option is missing.
        QVERIFY(!hidden.isOptionVisible(*check.missingOption, false));
        QCOMPARE(hidden.options().at(*check.missingOption).name, QStringLiteral("hidden_required"));
    }

    // rclone marks examples like option filters: a list of providers, or "!" and the
    // providers an example is not for. The s3 "acl" examples of rclone 1.60.1 carry both.
    void examplesOffered_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("offered");
        const QStringList canned{QStringLiteral("private"), QStringLiteral("public-read"),
                                 QStringLiteral("public-read-write"), QStringLiteral("authenticated-read")};
        // Kept apart from the canned values because ChinaMobile and IBMCOS are not offered these
        // two.
        const QStringList bucketOwner{QStringLiteral("bucket-owner-read"), QStringLiteral("bucket-owner-full-control")};
        QTest::newRow("acl, AWS: all but the IBMCOS and TencentCOS ones") << "AWS" << "acl" << canned + bucketOwner;
        QTest::newRow("acl, ChinaMobile: not those marked against it") << "ChinaMobile" << "acl" << canned;
        QTest::newRow("acl, IBMCOS: its own") << "IBMCOS" << "acl" << canned;
        // Here mid(1) drops "private" and "default" takes its place in front. Three canned values
        // and the two bucket owner ones follow, six in all, the same number as for AWS.
        QTest::newRow("acl, TencentCOS: its own and the negated others")
            << "TencentCOS" << "acl"
            << QStringList{QStringLiteral("default")} + canned.mid(1) + bucketOwner;
        // No example names the provider: every example is offered.
        QTest::newRow("drive scope") << "drive" << "scope"
                                     << QStringList{QStringLiteral("drive"), QStringLiteral("drive.readonly"),
                                                    QStringLiteral("drive.file"), QStringLiteral("drive.appfolder"),
                                                    QStringLiteral("drive.metadata.readonly")};
    }

    void examplesOffered()
    {
        QFETCH(QString, provider);
        // This string hides the option() helper within the function.
        QFETCH(QString, option);
        QFETCH(QStringList, offered);
        RemoteForm form;
        form.setProvider(entry(provider));
        const int index = indexOf(form, option);
        QVERIFY(index >= 0);
        QStringList values;
        // The values are gathered in the order offered, so a changed order fails as well as a
        // wrong choice.
        for (const Example& example : form.exampleCandidates(index))
            values.append(example.value);
        QCOMPARE(values, offered);
    }

    // Unlike a missing option filter, which admits every provider, a blank list here matches none.
    // Names are trimmed before they are compared, so "Ceph, Wasabi," contains "Wasabi". The empty
    // entry left by a trailing comma does not match an empty provider.
    void exampleProviderLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("matches");
        QTest::newRow("blank names none") << "  " << QString() << false;
        QTest::newRow("member, blanks and an empty entry") << "Ceph, Wasabi," << "Wasabi" << true;
        QTest::newRow("an empty entry is no provider") << "Ceph,," << QString() << false;
        QTest::newRow("negated, named") << "!IBMCOS,ChinaMobile" << "ChinaMobile" << false;
        QTest::newRow("negated, other") << "!IBMCOS,ChinaMobile" << "AWS" << true;
    }

    void exampleProviderLists()
    {
        QFETCH(QString, list);
        QFETCH(QString, provider);
        QFETCH(bool, matches);
        QCOMPARE(RemoteForm::matchesSelectedProvider(list, provider), matches);
    }

    // The rows set names against close neighbours: key_file_pass is masked but key_file is not,
    // token but not token_url, bearer_token but not bearer_token_command. Looking for "key",
    // "pass" or "token" anywhere in a name would therefore hide paths, addresses and commands that
    // the user needs to read.
    void maskedFields_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("masked");
        QTest::newRow("rclone password") << "sftp" << "pass" << true;
        QTest::newRow("password file passphrase") << "sftp" << "key_file_pass" << true;
        QTest::newRow("key file") << "sftp" << "key_file" << false;
        QTest::newRow("pem key") << "sftp" << "key_pem" << true;
        QTest::newRow("bool with key") << "sftp" << "key_use_agent" << false;
        QTest::newRow("s3 secret") << "s3" << "secret_access_key" << true;
        QTest::newRow("s3 key id") << "s3" << "access_key_id" << false;
        QTest::newRow("checksum") << "s3" << "sse_customer_key_md5" << false;
        QTest::newRow("kms id") << "s3" << "sse_kms_key_id" << false;
        QTest::newRow("token") << "drive" << "token" << true;
        QTest::newRow("token url") << "drive" << "token_url" << false;
        QTest::newRow("client id") << "drive" << "client_id" << false;
        QTest::newRow("webdav bearer") << "webdav" << "bearer_token" << true;
        QTest::newRow("bearer command") << "webdav" << "bearer_token_command" << false;
        QTest::newRow("plain") << "webdav" << "url" << false;
    }

    void maskedFields()
    {
        QFETCH(QString, backend);
        QFETCH(QString, name);
        QFETCH(bool, masked);
        // Searches rclone's own list and not the picker's table, since the rows here give backend
        // names such as "s3". The first option with the name decides, and the return keeps the
        // test from reaching the failure at the end.
        for (const ProviderItem& item : rcloneBackends()) {
            if (item.name != backend)
                continue;
            for (const Option& o : *item.options) {
                if (o.name == name) {
                    QCOMPARE(RemoteForm::isMasked(o), masked);
                    return;
                }
            }
        }
        // Without this, a misspelt backend or option would pass with nothing compared.
        QFAIL("option not in rclone's list");
    }

    // Edit mode sends only what changed: stored values stay, an emptied password field means
    // unchanged, and no fixed value or "no_check_bucket" is added.
    void editModeSendsChangesOnly()
    {
        RemoteForm form(RemoteForm::Mode::edit);
        form.setRemoteName(QStringLiteral("bucket"));
        const QJsonObject stored{{QStringLiteral("type"), QStringLiteral("s3")},
                                 {QStringLiteral("provider"), QStringLiteral("Wasabi")},
                                 {QStringLiteral("access_key_id"), QStringLiteral("AK")},
                                 {QStringLiteral("secret_access_key"), QStringLiteral("SK")},
                                 {QStringLiteral("endpoint"), QStringLiteral("s3.wasabisys.com")}};
        // Loading picks the table row from the stored type and provider, then fills in the values.
        // The row's key is checked next, because a plain s3 match could also have landed on
        // another provider's row.
        QVERIFY(form.loadStored(entries(), stored));
        QCOMPARE(form.providerInfo().provider, QStringLiteral("Wasabi"));
        QCOMPARE(form.selectedProviderType(), QStringLiteral("Wasabi"));
        QCOMPARE(form.options().at(indexOf(form, QStringLiteral("access_key_id"))).value, QStringLiteral("AK"));
        // Nothing has been edited, so not even the stored provider and keys are sent back.
        QCOMPARE(sent(form), QStringLiteral("{}"));
        QVERIFY(form.checkToSave().valid);
        // The blanks around the typed value are there to show that they are trimmed before
        // sending.
        form.setOptionValue(indexOf(form, QStringLiteral("endpoint")), QStringLiteral(" s3.eu.wasabisys.com "));
        QCOMPARE(sent(form), QStringLiteral(R"({"endpoint":"s3.eu.wasabisys.com"})"));

        RemoteForm sftp(RemoteForm::Mode::edit);
        sftp.setRemoteName(QStringLiteral("server"));
        QVERIFY(sftp.loadStored(entries(), QJsonObject{{QStringLiteral("type"), QStringLiteral("sftp")},
                                                       {QStringLiteral("host"), QStringLiteral("h")},
                                                       {QStringLiteral("pass"), QStringLiteral("obscured")}}));
        const int pass = indexOf(sftp, QStringLiteral("pass"));
        // rclone stores this password in obscured form, so the stored text is not what the user
        // typed. The field starts out empty instead of showing it.
        QCOMPARE(sftp.options().at(pass).value, QString());
        sftp.setOptionValue(pass, QStringLiteral("typed"));
        QCOMPARE(sent(sftp), QStringLiteral(R"({"pass":"typed"})"));
        // Clearing the field has to take back the earlier edit. If it sent an empty "pass", the
        // stored password would be overwritten.
        sftp.setOptionValue(pass, QString());
        QCOMPARE(sent(sftp), QStringLiteral("{}"));
    }

    // An edited remote shows what is stored, and rclone's own default for what is not:
    // "no_check_bucket" starts as "true" only for a new remote.
    void editModeShowsWhatIsStored_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("shown");
        const QJsonObject aws{{QStringLiteral("type"), QStringLiteral("s3")},
                              {QStringLiteral("provider"), QStringLiteral("AWS")}};
        // A copy, so the insert below leaves the row without the stored value as it is.
        QJsonObject withTrue = aws;
        withTrue.insert(QStringLiteral("no_check_bucket"), QStringLiteral("true"));
        QTest::newRow("not stored") << aws << "false";
        QTest::newRow("stored true") << withTrue << "true";
    }

    void editModeShowsWhatIsStored()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, shown);
        RemoteForm form(RemoteForm::Mode::edit);
        form.setRemoteName(QStringLiteral("bucket"));
        QVERIFY(form.loadStored(entries(), stored));
        const int noCheck = indexOf(form, QStringLiteral("no_check_bucket"));
        // Checked first because indexOf() may return -1, which the lines below would use as an
        // index.
        QVERIFY(noCheck >= 0);
        QVERIFY(form.isOptionVisible(noCheck, false));
        QCOMPARE(form.options().at(noCheck).value, shown);
        // Showing a value does not count as changing it: neither the default "false" nor the
        // stored "true" is sent.
        QCOMPARE(sent(form), QStringLiteral("{}"));
    }

    // Several table rows can share one backend, so other stored values decide between them:
    // shared_with_me set to "true" leads to "drive share with me", not to "drive". A shared drive
    // keeps the key "drive" and differs only in its heading, hence the extra column. An empty
    // heading means that it is not compared.
    void storedVariantsSelectTheirRow_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("heading");
        QTest::newRow("shared with me") << QJsonObject{{"type", "drive"}, {"shared_with_me", "true"}}
                                        << "drive share with me" << "";
        QTest::newRow("shared drive") << QJsonObject{{"type", "drive"}, {"team_drive", "0AB"}} << "drive"
                                      << "Google Shared Drive";
        QTest::newRow("dropbox business") << QJsonObject{{"type", "dropbox"}, {"dropbox_business", "true"}}
                                          << "dropbox business" << "";
        QTest::newRow("box business") << QJsonObject{{"type", "box"}, {"box_sub_type", "enterprise"}}
                                      << "box business" << "";
        // A provider missing from the table does not make loading fail: the form falls back to the
        // "AWS" row.
        QTest::newRow("unknown s3 provider keeps the backend")
            << QJsonObject{{"type", "s3"}, {"provider", "NoSuch"}} << "AWS" << "";
    }

    void storedVariantsSelectTheirRow()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, key);
        QFETCH(QString, heading);
        RemoteForm form(RemoteForm::Mode::edit);
        QVERIFY(form.loadStored(entries(), stored));
        QCOMPARE(form.providerInfo().provider, key);
        if (!heading.isEmpty())
            QCOMPARE(form.providerDisplayName(), heading);
        // The values that picked the row, or a fallback row, must not appear as edits of the
        // stored remote.
        QCOMPARE(sent(form), QStringLiteral("{}"));
    }

    // Both a missing type and one without a table row make loadStored() return false, and the form
    // is left without a provider. The caller has to check the result before it uses the options.
    void storedWithoutTypeOrEntry()
    {
        RemoteForm form(RemoteForm::Mode::edit);
        QVERIFY(!form.loadStored(entries(), QJsonObject{{QStringLiteral("remoteName"), QStringLiteral("x")}}));
        QVERIFY(!form.loadStored(entries(), QJsonObject{{QStringLiteral("type"), QStringLiteral("nosuch")}}));
        QVERIFY(!form.hasProvider());
    }

    void nasPrefill_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("hasDevice");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        // The device's own address carries no port. The expected value shows that the prefill adds
        // ":5006" for WebDAV, while sftp takes the bare IP as its host.
        QTest::newRow("webdav") << "webdav" << true << "WebDAV" << "DiskStation" << "url"
                                << "https://192.168.1.5:5006";
        QTest::newRow("sftp") << "sftp" << true << "SFTP" << "DiskStation" << "host" << "192.168.1.5";
        // Without a device the remote still gets a general name, but the address stays empty for
        // the user to fill in.
        QTest::newRow("no device") << "webdav" << false << "WebDAV" << "Synology NAS" << "url" << "";
    }

    void nasPrefill()
    {
        QFETCH(QString, backend);
        QFETCH(bool, hasDevice);
        QFETCH(QString, method);
        QFETCH(QString, name);
        QFETCH(QString, option);
        QFETCH(QString, value);
        RemoteForm form;
        form.setProvider(entry(backend));
        NasPrefill nas;
        nas.hasDevice = hasDevice;
        if (hasDevice) {
            nas.name = QStringLiteral("DiskStation");
            nas.ip = QStringLiteral("192.168.1.5");
            nas.url = QStringLiteral("https://192.168.1.5");
        }
        nas.connectionMethod = method;
        form.prefillNas(nas);
        QCOMPARE(form.remoteName(), name);
        const Option& o = form.options().at(indexOf(form, option));
        QCOMPARE(o.value, value);
        // A prefilled value counts as a change, as if the user had typed it; an option left empty
        // does not.
        QCOMPARE(o.modified, hasDevice);
    }

    void hiddenOptionsRow()
    {
        // A row that hides every option: all advanced until asked for.
        for (const NewRemoteProviderItem& item : entries()) {
            // Rows that name necessary options are passed over, because the check below expects no
            // option at all to be visible. The first row that fits is enough.
            if (!item.providerInfo.hideOptions || !item.providerInfo.necessaryOptions.isEmpty())
                continue;
            RemoteForm form;
            form.setProvider(item);
            for (int index = 0; index < form.options().size(); ++index)
                QVERIFY(!form.isOptionVisible(index, false));
            return;
        }
        // Reported as skipped, so a table without such a row does not look like a pass.
        QSKIP("the table has no such row");
    }

    void combineUpstreams()
    {
        RemoteForm form;
        form.setProvider(entry(QStringLiteral("combine")));
        QCOMPARE(form.upstreamKind(), RemoteForm::UpstreamKind::combinePairs);
        // Called twice on purpose: the second call must not add another empty pair to the one made
        // by the first.
        form.ensureUpstreamsInit();
        form.ensureUpstreamsInit();
        QCOMPARE(form.combinePairs().size(), 1);
        form.setCombinePair(0, QStringLiteral("docs"), QStringLiteral("gd:Documents"));
        form.addUpstreamField();
        form.setCombinePair(1, QStringLiteral("my files"), QStringLiteral("bx:"));
        form.addUpstreamField();
        // A pair without a remote path is kept as a field on the form but left out of the option's
        // text.
        form.setCombinePair(2, QStringLiteral("empty"), QString());
        const int upstreams = indexOf(form, QStringLiteral("upstreams"));
        // Entries are separated by blanks, so a pair with a blank in it is quoted as a whole, name
        // and path together: "my files=bx:".
        QCOMPARE(form.options().at(upstreams).value, QStringLiteral(R"(docs=gd:Documents "my files=bx:")"));
        QVERIFY(form.options().at(upstreams).modified);

        // Read back from the stored text; a token without "=" is an empty pair.
        RemoteForm edited(RemoteForm::Mode::edit);
        QVERIFY(edited.loadStored(entries(), QJsonObject{{"type", "combine"},
                                                         {"upstreams", R"(docs=gd:Documents "my files=bx:" odd)"}}));
        const QList<RemoteForm::CombinePair> expected{{"docs", "gd:Documents"}, {"my files", "bx:"}, {"", ""}};
        QCOMPARE(edited.combinePairs(), expected);
        // The odd token has become an empty pair in the fields, but reading alone does not rewrite
        // the stored text, so nothing is sent.
        QCOMPARE(sent(edited), QStringLiteral("{}"));
        // Removing a pair builds the text anew from those that remain, which makes it a change to
        // send. Index 7 lies beyond the two pairs left and is ignored.
        edited.removeUpstreamField(2);
        edited.removeUpstreamField(7);
        QCOMPARE(sent(edited), QStringLiteral(R"({"upstreams":"docs=gd:Documents \"my files=bx:\""})"));
    }

    void unionUpstreams()
    {
        RemoteForm edited(RemoteForm::Mode::edit);
        QVERIFY(edited.loadStored(entries(), QJsonObject{{"type", "union"}, {"upstreams", R"(a:x "b:y z")"}}));
        // Union fields keep the quotes around a token with a blank, whereas combine pairs lose
        // them when read. Splitting at the blank inside the quotes would have given three fields
        // here.
        QCOMPARE(edited.unionFields(), (QStringList{"a:x", "\"b:y z\""}));
        QCOMPARE(edited.options().at(indexOf(edited, "upstreams")).value, QStringLiteral(R"(a:x "b:y z")"));
        edited.ensureUpstreamsInit();  // edit mode adds nothing
        QCOMPARE(edited.unionFields().size(), 2);

        RemoteForm form;
        form.setProvider(entry(QStringLiteral("union")));
        form.ensureUpstreamsInit();
        // A new union remote starts with one empty field, ready to be filled in.
        QCOMPARE(form.unionFields(), QStringList{QString()});
        // Text handed to addUpstreamField() is quoted if it contains a blank, so that it remains
        // one token in the option's text.
        form.addUpstreamField(QStringLiteral("c:with blank"));
        QCOMPARE(form.unionFields().last(), QStringLiteral("\"c:with blank\""));
        // The fields move up after a removal, so the second call takes out the quoted one. With no
        // field left, the option's value must be empty as well.
        form.removeUpstreamField(0);
        form.removeUpstreamField(0);
        QVERIFY(form.unionFields().isEmpty());
        QCOMPARE(form.options().at(indexOf(form, "upstreams")).value, QString());

        QCOMPARE(RemoteForm::stripOuterDoubleQuotes(QStringLiteral(" \"a b\" ")), QStringLiteral("a b"));
        // A single quote character is both first and last in the string. It is no pair, so it has
        // to stay.
        QCOMPARE(RemoteForm::stripOuterDoubleQuotes(QStringLiteral("\"")), QStringLiteral("\""));
        // The local root "/" is put straight in front of the path; a remote's name gets a colon
        // between, so "gd" and "x" give "gd:x".
        QCOMPARE(RemoteForm::remotePathValue(QStringLiteral("/"), QStringLiteral("home/x")), QStringLiteral("/home/x"));
        QCOMPARE(RemoteForm::remotePathValue(QStringLiteral("gd"), QStringLiteral("x")), QStringLiteral("gd:x"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRemoteForm)
#include "tst_remoteform.moc"
