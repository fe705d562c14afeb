// The remote form against the real rclone: remotes created and edited through the dialog read
// back with config/get as sent, passwords stored obscured once and kept by an edit that
// leaves them empty, a taken name refused, and rclone's refusal shown to the user.
#include "remotes/remoteadddialog.h"

#include "awaittask.h"
#include "dialogs.h"
#include "sharedrclonecore.h"
#include "stubhttpserver.h"

#include "connections/providers.h"
#include "kit/customfilledbutton.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "testmain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace {

// An upper limit, not a delay: the QTRY macros return as soon as their condition holds, so only a
// failing wait takes the full 20 seconds.
constexpr int kWaitMs = 20000;

// Asks the shared rclone server itself, not the app's remote list, so a comparison sees what was
// really stored. For a name that was never created the tests expect an object without a type.
QJsonObject configGet(const QString& name)
{
    return RcloneServer::shared().call(QStringLiteral("config/get"), QJsonObject{{QStringLiteral("name"), name}});
}

// What rclone makes of an obscured value.
QString reveal(const QString& obscured)
{
    QProcess process;
    // A separate rclone process with /dev/null as its config, so the result depends on no config
    // file of the machine. If rclone is not found or does not start, the output is empty and the
    // caller's comparison fails.
    process.start(QStandardPaths::findExecutable(QStringLiteral("rclone")),
                  {QStringLiteral("--config"), QStringLiteral("/dev/null"), QStringLiteral("reveal"), obscured});
    process.waitForFinished(10000);
    // Trimming drops the newline after the printed value. It would also eat spaces at either end
    // of a password, so test passwords must not begin or end with one.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The shown field of this object name.
QLineEdit* field(QWidget* dialog, const QString& objectName)
{
    // Fields can share an object name or sit in a hidden part, so the first one that would show
    // with the dialog is taken. isVisibleTo() does not need the dialog itself to be on screen yet.
    // Null means no such field or only hidden ones; hiddenRequiredOptionIsNamed() relies on that.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>(objectName)) {
        if (edit->isVisibleTo(dialog))
            return edit;
    }
    return nullptr;
}

// Types into a field as the user would (replacing its text).
void type(QLineEdit* edit, const QString& text)
{
    // A null field is recorded as a failure and ends only this helper; the calling test runs on to
    // its next statement.
    QVERIFY(edit);
    edit->setFocus();
    // With everything selected, the first key replaces the old text. An empty string would send no
    // key at all, so Backspace is pressed to delete the selection instead.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

// The layouts have run: what a shown or hidden part changed has reached every level.
void settle()
{
    // A layout tells its parent of a new size by posting another LayoutRequest, so one pass may
    // settle only one level of nesting. Several rounds carry the change up to the dialog and back
    // down.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Joins the text of all labels in the dialog, title and hidden ones included, so callers look for
// a part of it with contains() and never compare the whole.
QString alertText(QDialog* dialog)
{
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts.append(label->text());
    return texts.join(u'\n');
}

} // namespace

namespace {

// Stands in for the folder picker. The item is taken by value so that the coroutine's frame holds
// its own copy: the caller's local is gone once the lambda has returned the task.
QCoro::Task<std::optional<FileItem>> answer(FileItem chosen)
{
    co_return chosen;
}

} // namespace

// Tests open the form with openNew(), openEdit() or options of their own, find its parts by object
// name, act on them, and then compare what configGet() reads back or which dialog is on top.
class TestRemoteAddDialog : public QObject {
    Q_OBJECT

private:
    // Started in init() and ended in cleanup(), so the context is valid only while a test runs.
    // The dialogs get a reference to it.
    SharedRcloneCore m_core;

    // Finds the list entry whose provider key matches exactly. It needs the providers fetched by
    // init(); an unknown key gives a default item, not a failure.
    NewRemoteProviderItem entry(const QString& key)
    {
        for (const NewRemoteProviderItem& item : getNewRemoteProviderItems(m_core.context->providers().providers())) {
            if (item.providerInfo.provider == key)
                return item;
        }
        return {};
    }

    // Sets the name directly instead of typing it, since most tests are about what follows. An
    // empty name leaves the field empty, which emptyRequiredFieldsBlockSave() uses.
    RemoteAddDialog* openNew(const QString& key, const QString& name)
    {
        RemoteAddDialog::Options options;
        options.title = AppLocalizations::of().newRemote();
        options.providerItem = entry(key);
        RemoteAddDialog* dialog = RemoteAddDialog::showDialog(nullptr, *m_core.context, std::move(options));
        dialog->findChild<QLineEdit*>(QStringLiteral("remoteNameField"))->setText(name);
        return dialog;
    }

    // Gives only the remote's name: the provider and its values have to come from the stored
    // config, so the form is usable only after storedLoaded. The spy is attached after
    // showDialog() returns and counts on the signal arriving from the event loop.
    RemoteAddDialog* openEdit(const QString& name)
    {
        RemoteAddDialog::Options options;
        options.title = AppLocalizations::of().editRemote();
        options.editRemoteName = name;
        RemoteAddDialog* dialog = RemoteAddDialog::showDialog(nullptr, *m_core.context, std::move(options));
        QSignalSpy loaded(dialog, &RemoteAddDialog::storedLoaded);
        // On failure the QTRY macros execute a plain return, which does not compile in a function
        // that returns a pointer. The void lambda gives them something to return from; the dialog
        // is handed back even after a failed wait.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1, kWaitMs);
            // The rebuilt rows are shown by their layout's queued show events.
            QTRY_VERIFY_WITH_TIMEOUT(field(dialog, QStringLiteral("remoteNameField")), kWaitMs);
        }();
        return dialog;
    }

    // Presses Save and gives whether rclone accepted it.
    static bool save(RemoteAddDialog* dialog)
    {
        // The spy has to exist before the click, or a save refused at once would end unseen.
        QSignalSpy finished(dialog, &RemoteAddDialog::saveFinished);
        dialog->findChild<CustomFilledButton*>(QStringLiteral("saveButton"))->click();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, kWaitMs); }();
        // After a timeout the spy is empty and first() must not be called on it. False therefore
        // means refused or never finished; the second case has also recorded a failure above.
        return !finished.isEmpty() && finished.first().first().toBool();
    }

private Q_SLOTS:
    // Runs once before all tests. If the server does not start, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(RcloneServer::shared().start());
    }

    // Runs before each test. entry() reads the provider list, so it must be there before a form is
    // opened.
    void init()
    {
        m_core.start();
        awaitTask(m_core.context->providers().fetchProviders());
        QVERIFY(!m_core.context->providers().providers().isEmpty());
    }

    // The order matters: open dialogs refer to the core's context, so they are closed before the
    // core ends.
    void cleanup()
    {
        closeAllDialogs();
        m_core.end();
    }

    // The line under an empty required field keeps its room when it goes: typing the first
    // letter of the host moves no field below it, nor does emptying it again.
    void fieldsStayPutWhileTyping()
    {
        RemoteAddDialog::Options options;
        options.providerItem = entry(QStringLiteral("sftp"));
        RemoteAddDialog* dialog = RemoteAddDialog::showDialog(nullptr, *m_core.context, std::move(options));
        // Positions mean little until the window is shown and laid out, so the test waits for that
        // before it measures.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QLineEdit* host = field(dialog, QStringLiteral("option_host"));
        QLineEdit* port = field(dialog, QStringLiteral("option_port"));
        QVERIFY(host && port);
        QVERIFY(host->text().isEmpty());
        settle();
        // Measured in the dialog's coordinates: a shift in any layout between the field and the
        // dialog shows up, where port->y() would tell only of its direct parent.
        const int before = port->mapTo(dialog, QPoint(0, 0)).y();
        type(host, QStringLiteral("e"));
        settle();
        QCOMPARE(port->mapTo(dialog, QPoint(0, 0)).y(), before);
        type(host, QString());
        settle();
        QCOMPARE(port->mapTo(dialog, QPoint(0, 0)).y(), before);
    }

    void memoryAndAliasRoundTrip()
    {
        RemoteAddDialog* memory = openNew(QStringLiteral("memory"), QStringLiteral("mem"));
        QVERIFY(save(memory));
        // The whole object is compared, so a default value written along with the type would fail
        // the test too.
        QCOMPARE(configGet(QStringLiteral("mem")), (QJsonObject{{"type", "memory"}}));
        // The save must also have updated the app's own remote list; nothing here fetches it
        // again.
        QVERIFY(m_core.context->remotes().getRemoteItem(QStringLiteral("mem")));

        RemoteAddDialog* alias = openNew(QStringLiteral("alias"), QStringLiteral("docs"));
        QVERIFY(alias->findChild<QWidget*>(QStringLiteral("folderButton")));
        type(field(alias, QStringLiteral("option_remote")), QStringLiteral("left:docs"));
        QVERIFY(save(alias));
        QCOMPARE(configGet(QStringLiteral("docs")), (QJsonObject{{"type", "alias"}, {"remote", "left:docs"}}));

        // Edit: the stored value is shown; only the changed value goes back.
        RemoteAddDialog* edit = openEdit(QStringLiteral("docs"));
        QLineEdit* name = field(edit, QStringLiteral("remoteNameField"));
        // An edit cannot rename: the name is the key under which the changes are stored.
        QVERIFY(name->isReadOnly());
        QLineEdit* remote = field(edit, QStringLiteral("option_remote"));
        QCOMPARE(remote->text(), QStringLiteral("left:docs"));
        type(remote, QStringLiteral("right:papers"));
        QVERIFY(save(edit));
        QCOMPARE(configGet(QStringLiteral("docs")), (QJsonObject{{"type", "alias"}, {"remote", "right:papers"}}));
    }

    // The folder button asks the picker on the remote and folder the field names, and what is
    // chosen there fills the field.
    void folderButtonAsksThePickerAndFillsTheField()
    {
        QVERIFY(awaitTask(m_core.context->remotes().fetchAllRemoteDetails()));
        // Shared between the test and the lambda, because the lambda is moved into the dialog with
        // the options and the test still has to read what it recorded.
        auto asked = std::make_shared<QList<std::pair<std::optional<QString>, QString>>>();
        RemoteAddDialog::Options options;
        options.title = AppLocalizations::of().newRemote();
        options.providerItem = entry(QStringLiteral("alias"));
        options.pickFolder = [asked](QWidget*, std::optional<QString> remote, QString path) {
            asked->append({remote, path});
            FileItem chosen;
            chosen.setRemote(QStringLiteral("right"));
            chosen.setPath(QStringLiteral("papers/2024"));
            return answer(chosen);
        };
        RemoteAddDialog* dialog = RemoteAddDialog::showDialog(nullptr, *m_core.context, std::move(options));
        QLineEdit* remote = field(dialog, QStringLiteral("option_remote"));
        type(remote, QStringLiteral("left:/docs"));
        dialog->findChild<QAbstractButton*>(QStringLiteral("folderButton"))->click();
        // The picker's answer comes through a coroutine, so the field may be filled only after
        // click() has returned.
        QTRY_COMPARE(remote->text(), QStringLiteral("right:papers/2024"));
        QCOMPARE(asked->size(), 1);
        // "left:/docs" is split at the colon into the remote "left" and the path "docs", without
        // its leading slash. The answer goes the other way: "right" and "papers/2024" are joined
        // to "right:papers/2024".
        QCOMPARE(asked->first().first, std::optional<QString>(QStringLiteral("left")));
        QCOMPARE(asked->first().second, QStringLiteral("docs"));
    }

    // A typed password is stored obscured once, even one that reads like an obscured value,
    // and an edit that leaves the password field empty keeps it.
    void webdavPasswordStoredObscuredAndKept()
    {
        // 32 letters and digits, which also decode as base64 (to 24 bytes), the form an obscured
        // value has. A form that guessed from the look of the text would store it unchanged.
        const QString password = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
        RemoteAddDialog* dialog = openNew(QStringLiteral("webdav"), QStringLiteral("dav"));
        type(field(dialog, QStringLiteral("option_url")), QStringLiteral("http://127.0.0.1:9/dav"));
        type(field(dialog, QStringLiteral("option_user")), QStringLiteral("me"));
        QLineEdit* pass = field(dialog, QStringLiteral("option_pass"));
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        type(pass, password);
        QVERIFY(save(dialog));
        const QJsonObject created = configGet(QStringLiteral("dav"));
        QCOMPARE(created.value(QStringLiteral("url")).toString(), QStringLiteral("http://127.0.0.1:9/dav"));
        QCOMPARE(created.value(QStringLiteral("user")).toString(), QStringLiteral("me"));
        const QString stored = created.value(QStringLiteral("pass")).toString();
        // Both checks are needed: the first rules out plain text, the second a value obscured
        // twice, because a single reveal would then give another obscured string.
        QVERIFY(stored != password);
        QCOMPARE(reveal(stored), password);

        RemoteAddDialog* edit = openEdit(QStringLiteral("dav"));
        // The stored password is not put into the form, so an empty field here means "unchanged"
        // and not "remove it".
        QCOMPARE(field(edit, QStringLiteral("option_pass"))->text(), QString());
        type(field(edit, QStringLiteral("option_user")), QStringLiteral("you"));
        QVERIFY(save(edit));
        const QJsonObject edited = configGet(QStringLiteral("dav"));
        QCOMPARE(edited.value(QStringLiteral("user")).toString(), QStringLiteral("you"));
        // rclone obscures with a random start value, so the same password obscured again would
        // give a different string. Equality shows that the stored value itself was left alone.
        QCOMPARE(edited.value(QStringLiteral("pass")).toString(), stored);
        // The edit neither dropped an option nor added one.
        QCOMPARE(edited.keys(), created.keys());
    }

    void unionUpstreamsRoundTrip()
    {
        RemoteAddDialog* dialog = openNew(QStringLiteral("union"), QStringLiteral("both"));
        // All upstream rows use the same object name, so they are counted and addressed by their
        // position.
        QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>(QStringLiteral("upstreamField"));
        QCOMPARE(fields.size(), 1);
        type(fields[0], QStringLiteral("left:a"));
        dialog->findChild<QPushButton*>(QStringLiteral("addUpstreamButton"))->click();
        QTRY_COMPARE(dialog->findChildren<QLineEdit*>(QStringLiteral("upstreamField")).size(), 2);
        // The quotes are typed by the user because this upstream contains a space. The rows are
        // joined with spaces into one value: left:a and "right:b c".
        type(dialog->findChildren<QLineEdit*>(QStringLiteral("upstreamField")).last(), QStringLiteral("\"right:b c\""));
        QVERIFY(save(dialog));
        QCOMPARE(configGet(QStringLiteral("both")).value(QStringLiteral("upstreams")).toString(),
                 QStringLiteral("left:a \"right:b c\""));

        RemoteAddDialog* edit = openEdit(QStringLiteral("both"));
        fields = edit->findChildren<QLineEdit*>(QStringLiteral("upstreamField"));
        // Loading splits the value at spaces outside quotes. A plain split would give three rows,
        // the last of them c" alone.
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields[1]->text(), QStringLiteral("\"right:b c\""));
        // The first remove button found belongs to the second row, as the value left after the
        // save, left:a, shows. The cast relies on the widget being a button.
        static_cast<QAbstractButton*>(edit->findChild<QWidget*>(QStringLiteral("removeUpstreamButton")))->click();
        QTRY_COMPARE(edit->findChildren<QLineEdit*>(QStringLiteral("upstreamField")).size(), 1);
        QVERIFY(save(edit));
        QCOMPARE(configGet(QStringLiteral("both")).value(QStringLiteral("upstreams")).toString(),
                 QStringLiteral("left:a"));
    }

    // While rclone works on a create (an authorisation in the browser), Save stays disabled;
    // the overlay's cancel ends the authorisation on this machine and hides the overlay, and
    // the save then reports what became of the request.
    void pendingSaveAndItsCancel()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // An empty config for the name tells the form that it is free, so the save goes on to the
        // create, which then hangs.
        stub.setReply("/config/get", StubReply::json("{}"));
        stub.setReply("/config/create", StubReply::hanging());
        // Opened before the connection is switched: the form is built from the providers already
        // fetched from the real rclone, and only the save talks to the stub.
        RemoteAddDialog* dialog = openNew(QStringLiteral("memory"), QStringLiteral("slow"));
        const ConnectionInfoPtr stubConnection = connectionTo(stub.url());
        API::setConnectionSource([stubConnection] { return stubConnection; });
        API::setAuthWebServerAddress(stub.url() + QStringLiteral("auth"));
        // Ends the unanswered create after 1.5 seconds, well inside the 20 seconds the test waits
        // for saveFinished.
        API::setRemoteConfigHeaderLimit(std::chrono::milliseconds(1500));
        // These settings are static and outlive the test. The guard puts them back even when a
        // QVERIFY returns early, and being declared after the stub it runs before the stub is
        // destroyed. The connection is copied to a local so that the stored lambda holds no
        // pointer to this object.
        auto restore = qScopeGuard([this] {
            API::setAuthWebServerAddress(QString::fromLatin1(API::kDefaultAuthWebServerAddress));
            API::setRemoteConfigHeaderLimit(API::kDefaultRemoteConfigHeaderLimit);
            const ConnectionInfoPtr shared = m_core.connection;
            API::setConnectionSource([shared] { return shared; });
        });

        QSignalSpy finished(dialog, &RemoteAddDialog::saveFinished);
        auto* saveButton = dialog->findChild<CustomFilledButton*>(QStringLiteral("saveButton"));
        saveButton->click();
        QTRY_VERIFY(stub.requestCount() >= 2);  // the name check, then the create
        QVERIFY(dialog->isLoading());
        QVERIFY(!saveButton->isEnabled());
        auto* overlay = dialog->findChild<QWidget*>(QStringLiteral("loadingOverlay"));
        QVERIFY(overlay->isVisible());
        dialog->findChild<QToolButton*>(QStringLiteral("cancelAuthButton"))->click();
        QVERIFY(!overlay->isVisible());
        QVERIFY(!saveButton->isEnabled());
        // Another request may follow /auth and take its place as the last one, so a count of four
        // also ends the wait. The loop below then looks through all requests for the GET itself.
        QTRY_VERIFY(stub.lastRequest().path == "/auth" || stub.requestCount() >= 4);
        bool cancelled = false;
        for (const RecordedRequest& request : stub.requests())
            cancelled = cancelled || (request.method == "GET" && request.path == "/auth");
        QVERIFY(cancelled);

        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, kWaitMs);
        QVERIFY(!finished.first().first().toBool());
        QVERIFY(saveButton->isEnabled());
        QDialog* alert = topDialog();
        // The failure is told in an alert on top of the form, and the form stays open under it.
        QVERIFY(alert && alert != dialog);
        QVERIFY(dialog->isVisible());
    }

    // A required option among the hidden advanced ones is named, not silently waited for.
    void hiddenRequiredOptionIsNamed()
    {
        // An item built by hand with a single option that is both required and advanced, so the
        // test does not depend on which options a real provider has.
        NewRemoteProviderItem item(ProviderItem(), RemoteProviderInfo::unnamed(QStringLiteral("memory")));
        item.name = QStringLiteral("memory");
        Option option;
        option.name = QStringLiteral("deep_setting");
        option.type = QStringLiteral("string");
        option.required = true;
        option.advanced = true;
        item.options->append(option);
        RemoteAddDialog::Options options;
        options.providerItem = item;
        RemoteAddDialog* dialog = RemoteAddDialog::showDialog(nullptr, *m_core.context, std::move(options));
        dialog->findChild<QLineEdit*>(QStringLiteral("remoteNameField"))->setText(QStringLiteral("deep"));
        // field() returns only shown fields: null here confirms that the user could not see what
        // is missing.
        QVERIFY(!field(dialog, QStringLiteral("option_deep_setting")));
        dialog->findChild<CustomFilledButton*>(QStringLiteral("saveButton"))->click();
        QDialog* alert = nullptr;
        // topDialog() can return the form itself until the alert opens, so the wait goes on until
        // it is a different dialog.
        QTRY_VERIFY((alert = topDialog()) && alert != dialog);
        QVERIFY2(alertText(alert).contains(AppLocalizations::of().requiredOptionIsEmpty(QStringLiteral("deep_setting"))),
                 qPrintable(alertText(alert)));
        QVERIFY(!dialog->isLoading());
        // The check stopped the save before a remote was stored.
        QVERIFY(configGet(QStringLiteral("deep")).isEmpty());
    }

    // Examples offered for the provider and true/false for switches fill their field, picked
    // by a click or from the keyboard.
    void examplesAndSwitchesFillTheirField()
    {
        RemoteAddDialog* dialog = openNew(QStringLiteral("AWS"), QStringLiteral("aws"));
        QLineEdit* region = field(dialog, QStringLiteral("option_region"));
        QVERIFY(region);
        // Other rows may have a button of the same name; searching from the field's parent finds
        // the one in its own row.
        auto* examples = region->parentWidget()->findChild<QToolButton*>(QStringLiteral("examplesButton"));
        QVERIFY(examples);
        examples->click();
        QListWidget* list = nullptr;
        QTRY_VERIFY((list = dialog->findChild<QListWidget*>(QStringLiteral("choiceList"))) && list->isVisible());
        QVERIFY(list->count() > 1);
        QListWidgetItem* second = list->item(1);
        // The value kept under Qt::UserRole is what goes into the field; the row's visible text
        // may differ from it.
        const QString value = second->data(Qt::UserRole).toString();
        // Emitting the signal runs the list's handler directly, so the field can be compared on
        // the next line without a wait.
        Q_EMIT list->itemClicked(second);
        QCOMPARE(region->text(), value);
        QVERIFY(dialog->form().parameters().contains("region"));
        // The next list has the same object name. Without waiting for this one to go, the lookup
        // below could find it again.
        QTRY_VERIFY(!dialog->findChild<QListWidget*>(QStringLiteral("choiceList")));

        QLineEdit* noCheck = field(dialog, QStringLiteral("option_no_check_bucket"));
        noCheck->parentWidget()->findChild<QToolButton*>(QStringLiteral("boolButton"))->click();
        QTRY_VERIFY((list = dialog->findChild<QListWidget*>(QStringLiteral("choiceList"))) && list->isVisible());
        // Two rows, true and then false: one Down moves from the first to the second, which is why
        // "false" is expected.
        QCOMPARE(list->count(), 2);
        // From the keyboard, typed where the platform sends keys: the sheet has them, its list
        // the focus; Down and Enter take the second choice.
        QTRY_COMPARE(QApplication::activeWindow(), list->window());
        QTRY_VERIFY(list->hasFocus());
        // The keys go to the focused window and not straight to the list, so the test also fails
        // if the focus is somewhere else.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Down);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCOMPARE(noCheck->text(), QStringLiteral("false"));
        QTRY_VERIFY(!dialog->findChild<QListWidget*>(QStringLiteral("choiceList")));
    }

    void takenNameIsRefused()
    {
        // Kept for the comparison at the end: a create that went through in spite of the alert
        // would show as a changed entry.
        const QJsonObject before = configGet(QStringLiteral("left"));
        RemoteAddDialog* dialog = openNew(QStringLiteral("memory"), QStringLiteral("left"));
        QVERIFY(!save(dialog));
        QDialog* alert = topDialog();
        QVERIFY(alert && alert != dialog);
        QVERIFY2(alertText(alert).contains(AppLocalizations::of().remoteNameAlreadyExists(QStringLiteral("left"))),
                 qPrintable(alertText(alert)));
        QCOMPARE(configGet(QStringLiteral("left")), before);
        QVERIFY(dialog->isVisible());
    }

    void refusedCreateShowsRclonesError()
    {
        // The form accepts the asterisk but rclone does not allow it in a remote's name, so the
        // refusal comes from rclone and not from the form's own checks.
        RemoteAddDialog* dialog = openNew(QStringLiteral("memory"), QStringLiteral("bad*name"));
        QVERIFY(!save(dialog));
        QDialog* alert = topDialog();
        QVERIFY(alert && alert != dialog);
        QVERIFY2(alertText(alert).contains(QStringLiteral("invalid characters")), qPrintable(alertText(alert)));
        // The general failure text must not appear when rclone has given a reason of its own.
        QVERIFY(!alertText(alert).contains(AppLocalizations::of().failedToSaveRemoteConfig()));
        // The form keeps what was typed, so the user can correct it.
        QCOMPARE(field(dialog, QStringLiteral("remoteNameField"))->text(), QStringLiteral("bad*name"));
        QVERIFY(!dialog->isLoading());
    }

    // Enter in a field presses the form's confirming button, never the advanced options'
    // toggle (the first push button of the form) nor Cancel; the dialog opens with the focus
    // inside it.
    void enterInAFieldSaves()
    {
        RemoteAddDialog* dialog = openNew(QStringLiteral("memory"), QStringLiteral("entered"));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        // A successful save destroys the dialog, after which the plain pointer dangles. The guard
        // turns null instead, and the last check waits for that.
        QPointer<RemoteAddDialog> guard(dialog);
        QLineEdit* name = field(dialog, QStringLiteral("remoteNameField"));
        name->setFocus();
        QSignalSpy finished(dialog, &RemoteAddDialog::saveFinished);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, kWaitMs);
        QVERIFY(finished.first().first().toBool());
        QTRY_VERIFY(!guard);  // a saved remote closes the form
    }

    // A required field left empty: Enter runs the check (the dialog stays), and Escape cancels.
    void enterWithARequiredFieldEmptyKeepsTheForm()
    {
        RemoteAddDialog* dialog = openNew(QStringLiteral("sftp"), QStringLiteral("sftpentered"));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QPointer<RemoteAddDialog> guard(dialog);
        // The toggle's text is compared again after Enter: had Enter pressed it, the advanced
        // options would have opened and the text changed.
        const QString toggleText = dialog->findChild<QPushButton*>(QStringLiteral("advancedToggle"))->text();
        QLineEdit* name = field(dialog, QStringLiteral("remoteNameField"));
        name->setFocus();
        QSignalSpy finished(dialog, &RemoteAddDialog::saveFinished);
        QTest::keyClick(name, Qt::Key_Return);
        // The save has ended, refused by the form, with the empty host marked: a save that went
        // on to rclone would end accepted, however long it took.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
        QCOMPARE(finished.first().first().toBool(), false);
        QLineEdit* host = field(dialog, QStringLiteral("option_host"));
        QVERIFY(host && host->text().isEmpty());
        // Searched from the host field's parent, so the error found is the one in its row and not
        // that of another required field.
        QLabel* hostError = host->parentWidget()->findChild<QLabel*>(QStringLiteral("fieldError"));
        QVERIFY(hostError && hostError->isVisibleTo(dialog));
        QVERIFY(guard && guard->isVisible());
        // Neither rclone nor the app's own list may know the remote after a save the form refused.
        QVERIFY(!configGet(QStringLiteral("sftpentered")).contains(QStringLiteral("type")));
        QVERIFY(!m_core.context->remotes().getRemoteItem(QStringLiteral("sftpentered")));
        QCOMPARE(guard->findChild<QPushButton*>(QStringLiteral("advancedToggle"))->text(), toggleText);
        // Sent to the widget with the focus, as a real key press would be; the dialog gets Escape
        // when that widget does not use it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

    void emptyRequiredFieldsBlockSave()
    {
        RemoteAddDialog* dialog = openNew(QStringLiteral("sftp"), QString());
        QWidget* nameError = nullptr;
        // Save has not been pressed yet: an error line must already show when the form opens with
        // empty required fields.
        for (QWidget* error : dialog->findChildren<QWidget*>(QStringLiteral("fieldError"))) {
            if (error->isVisibleTo(dialog))
                nameError = error;
        }
        QVERIFY(nameError);
        dialog->findChild<CustomFilledButton*>(QStringLiteral("saveButton"))->click();
        // There is no signal to wait for when nothing should happen, so a short pause lets queued
        // work run before the checks.
        QTest::qWait(50);
        QVERIFY(!dialog->isLoading());
        // The form is still the top dialog: the empty fields are marked in place and no alert
        // opens.
        QCOMPARE(topDialog(), static_cast<QDialog*>(dialog));
    }
};

NIMBARA_TEST_MAIN(TestRemoteAddDialog)
#include "tst_remoteadddialog.moc"
