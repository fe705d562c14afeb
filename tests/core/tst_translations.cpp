// The translated tables as the accessors answer them: the fixed texts of the seven
// languages, the texts that read as in English, the Traditional Chinese fallback to
// Simplified Chinese, and the word order of the messages.
#include "l10n/applocalizations.h"
#include "l10n/uilanguage.h"
#include "testmain.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Text = QString (AppLocalizations::*)() const;

// Every table in these tests comes through here, so the step from language to locale and from
// locale to table is tested along with the texts. Callers keep the reference for a whole test and
// hold several at once (message_data holds five), so one lookup must not overwrite the table an
// earlier one answered.
const AppLocalizations& forLanguage(UILanguage language)
{
    return lookupAppLocalizations(uilanguage::locale(language));
}

// The seven translated languages in the column order of kRows.
const UILanguage kLanguages[] = {
    UILanguage::german, UILanguage::spanish, UILanguage::french, UILanguage::japanese,
    UILanguage::korean, UILanguage::chineseSimplified, UILanguage::chineseTraditional,
};

// One accessor with the texts it must return. Only accessors without arguments fit here; messages
// that take values are checked in message_data.
struct Row {
    // Only labels the data row in the test output. The text is found through the member pointer,
    // so a mistyped key would mislabel a failure but not change what is checked.
    const char* key;
    // A pointer to member function is bound to no table, so one row can be asked of each
    // language's table in turn.
    Text text;
    // The index is the position in kLanguages: expected[2] is French, expected[6] Traditional
    // Chinese. A row written with fewer than seven entries gets nullptr for the rest, which leaves
    // those languages unchecked without any error.
    const char16_t* expected[7]; // nullptr: no fixed text for that language
};

// A nullptr cell says only that this table does not check the text. For newRemoteMenuBar the four
// East Asian cells are empty because menuBarLineBreakOnlyInEuropeanLanguages covers them by
// comparison with newRemote.
const Row kRows[] = {
    {"mountManagerMenuBar", &AppLocalizations::mountManagerMenuBar,
     {u"Einbindungs-manager", u"Admin. de montaje", u"Gestionnaire de montage", u"マウント管理", u"마운트 관리자",
      u"挂载管理器", nullptr}},
    {"log", &AppLocalizations::log, {u"Protokoll", u"Registro", u"Journal", u"ログ", u"로그", u"日志", u"日誌"}},
    {"mount", &AppLocalizations::mount, {u"Einbinden", u"Montar", u"Monter", u"マウント", u"마운트", u"挂载", u"掛載"}},
    {"unmountAll", &AppLocalizations::unmountAll,
     {u"Alle aushängen", u"Desmontar todo", u"Tout démonter", u"すべてアンマウント", u"모두 마운트 해제", u"全部卸载",
      u"全部卸載"}},
    {"proceed", &AppLocalizations::proceed,
     {u"Fortfahren", u"Proceder", u"Procéder", u"続行", u"진행", u"继续", u"繼續"}},
    {"resetAppTitle", &AppLocalizations::resetAppTitle,
     {u"Nimbara zurücksetzen?", u"¿Restablecer Nimbara?", u"Réinitialiser Nimbara ?", u"Nimbara をリセットしますか？",
      u"Nimbara를 초기화할까요?", u"是否重置 Nimbara？", u"要重設 Nimbara 嗎？"}},
    {"confirmRestartRclone", &AppLocalizations::confirmRestartRclone,
     {u"Möchten Sie rclone wirklich neu starten? Dies stoppt alle aktiven Übertragungen.",
      u"¿Está seguro de que desea reiniciar rclone? Esto detendrá todas las transferencias activas.",
      u"Êtes-vous sûr de vouloir redémarrer rclone ? Cela arrêtera tous les transferts actifs.",
      u"rclone を再起動してもよろしいですか？これにより、すべてのアクティブな転送が停止します。",
      u"rclone을 재시작하시겠습니까? 이 작업은 모든 활성 전송을 중지합니다.",
      u"确定要重新启动 rclone 吗？这将停止所有活动传输。", u"確定要重新啟動 rclone 嗎？這將停止所有活動傳輸。"}},
    {"dontShowMsgAgain", &AppLocalizations::dontShowMsgAgain,
     {u"Diese Nachricht nicht erneut anzeigen", u"No mostrar este mensaje nuevamente", u"Ne plus afficher ce message",
      u"このメッセージを再表示しない", u"이 메시지를 다시 표시하지 않기", u"不再显示此消息", u"不再顯示此消息"}},
    {"newRemoteMenuBar", &AppLocalizations::newRemoteMenuBar,
     {u"Neues\nRemote", u"Nuevo\nremoto", u"Nouveau\ndistant", nullptr, nullptr, nullptr, nullptr}},
    {"bisync", &AppLocalizations::bisync,
     {u"Bi-sync", u"Bi-sync", u"Bi-sync", u"Bi-sync", u"Bi-sync", u"Bi-sync", u"Bi-sync"}},
    // Words that read the same in both Chinese scripts: Traditional Chinese answers the
    // Simplified Chinese text.
    {"add", &AppLocalizations::add, {nullptr, nullptr, nullptr, nullptr, nullptr, u"添加", u"添加"}},
    {"cancel", &AppLocalizations::cancel, {nullptr, nullptr, nullptr, nullptr, nullptr, u"取消", u"取消"}},
    {"save", &AppLocalizations::save, {nullptr, nullptr, nullptr, nullptr, nullptr, u"保存", u"保存"}},
    {"stop", &AppLocalizations::stop, {nullptr, nullptr, nullptr, nullptr, nullptr, u"停止", u"停止"}},
    {"warning", &AppLocalizations::warning, {nullptr, nullptr, nullptr, nullptr, nullptr, u"警告", u"警告"}},
    {"version", &AppLocalizations::version, {nullptr, nullptr, u"Version", nullptr, nullptr, u"版本", u"版本"}},
    {"yesterday", &AppLocalizations::yesterday, {nullptr, nullptr, nullptr, nullptr, nullptr, u"昨天", u"昨天"}},
    // Texts that read as in English.
    {"status", &AppLocalizations::status, {u"Status", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"error", &AppLocalizations::error, {nullptr, u"Error", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"general", &AppLocalizations::general, {nullptr, u"General", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"manual", &AppLocalizations::manual, {nullptr, u"Manual", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"bytes", &AppLocalizations::bytes, {nullptr, u"Bytes", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"performance", &AppLocalizations::performance, {nullptr, nullptr, u"Performance", nullptr, nullptr, nullptr, nullptr}},
    {"diagnostics", &AppLocalizations::diagnostics, {nullptr, nullptr, u"Diagnostics", nullptr, nullptr, nullptr, nullptr}},
    {"minutes", &AppLocalizations::minutes, {nullptr, nullptr, u"minutes", nullptr, nullptr, nullptr, nullptr}},
    {"type", &AppLocalizations::type, {nullptr, nullptr, u"Type", nullptr, nullptr, nullptr, nullptr}},
    {"message", &AppLocalizations::message, {nullptr, nullptr, u"Message", nullptr, nullptr, nullptr, nullptr}},
    {"interfacesAndNotifications", &AppLocalizations::interfacesAndNotifications,
     {nullptr, nullptr, u"Interfaces & Notifications", nullptr, nullptr, nullptr, nullptr}},
    {"schedulingMinute", &AppLocalizations::schedulingMinute, {nullptr, nullptr, u"Minute", nullptr, nullptr, nullptr, nullptr}},
    {"actions", &AppLocalizations::actions, {nullptr, nullptr, u"Actions", nullptr, nullptr, nullptr, nullptr}},
    {"destination", &AppLocalizations::destination, {nullptr, nullptr, u"Destination", nullptr, nullptr, nullptr, nullptr}},
    {"source", &AppLocalizations::source, {nullptr, nullptr, u"Source", nullptr, nullptr, nullptr, nullptr}},
    {"ok", &AppLocalizations::ok, {nullptr, nullptr, nullptr, u"OK", nullptr, nullptr, nullptr}},
};

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. Here the data slots already call the accessors, and the test slots only
// compare the stored strings.
class TestTranslations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Turns each filled cell into a data row of its own: "log" gives seven rows, "add" two and
    // "ok" one. A wrong text then fails alone, and the remaining languages are still checked.
    void fixedText_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        for (const Row& row : kRows) {
            // The 7 is the length of both kLanguages and Row::expected. A further language needs
            // all three changed together, or it is left out or read past the end.
            for (int column = 0; column < 7; ++column) {
                if (!row.expected[column])
                    continue;
                const AppLocalizations& texts = forLanguage(kLanguages[column]);
                // The locale name keeps the tags of one key distinct across languages. The
                // parentheses around texts.*row.text are required, because a call binds more
                // tightly than the member pointer operator.
                QTest::addRow("%s %s", row.key, qPrintable(texts.localeName()))
                    << (texts.*row.text)() << QString::fromUtf16(row.expected[column]);
            }
        }
    }

    void fixedText()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The counterpart of the newRemoteMenuBar row in kRows, which expects a line break in German,
    // Spanish and French. The five languages here must give the same text as newRemote, on one
    // line.
    void menuBarLineBreakOnlyInEuropeanLanguages()
    {
        for (UILanguage language : {UILanguage::english, UILanguage::japanese, UILanguage::korean,
                                    UILanguage::chineseSimplified, UILanguage::chineseTraditional}) {
            const AppLocalizations& texts = forLanguage(language);
            // The loop has no data rows to name the language, so the locale name goes into the
            // message. The first failure leaves the function, and later languages are then not
            // checked.
            QVERIFY2(!texts.newRemoteMenuBar().contains(u'\n'), qPrintable(texts.localeName()));
            QCOMPARE(texts.newRemoteMenuBar(), texts.newRemote());
        }
        // The loop only compares two accessors with each other and would pass if both were wrong
        // alike, so one real text is pinned here.
        QCOMPARE(forLanguage(UILanguage::japanese).newRemoteMenuBar(), u"新しいリモート"_s);
    }

    // Covers messages with inserted values, where the position of each value differs by language.
    // The finished strings are stored, so message() needs no knowledge of the accessors'
    // arguments.
    void message_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const AppLocalizations& de = forLanguage(UILanguage::german);
        const AppLocalizations& ja = forLanguage(UILanguage::japanese);
        const AppLocalizations& ko = forLanguage(UILanguage::korean);
        const AppLocalizations& zh = forLanguage(UILanguage::chineseSimplified);
        const AppLocalizations& zhTw = forLanguage(UILanguage::chineseTraditional);
        const QString name = u"Backup"_s;
        // Keeps the two values in the order of the columns declared above. Both are QString, so
        // swapping them would still compile and only turn the failure report round.
        const auto row = [](const char* title, const QString& actual, const QString& expected) {
            QTest::newRow(title) << actual << expected;
        };
        row("historyOfJobName ja", ja.historyOfJobName(name), u"Backupの履歴"_s);
        // The values appear in another order than they are passed: "Copy" is the third argument
        // but comes first, and "timeout" is the first but comes last. Distinct values make a
        // mix-up visible.
        row("apiCallError ko",
            ko.apiCallError(u"timeout"_s, u"INFO"_s, u"Copy"_s, u"OperationStatus.failed"_s),
            u"API 호출: Copy 작업의 ERROR, 상태: OperationStatus.failed.\n\n세부 정보: timeout"_s);
        // The count leads in German and Korean but stands after the verb in Chinese.
        row("copyMultipleItems de", de.copyMultipleItems(u"3"_s), u"3 Element(e) kopieren"_s);
        row("copyMultipleItems ko", ko.copyMultipleItems(u"3"_s), u"3개 항목 복사"_s);
        row("copyMultipleItems zh", zh.copyMultipleItems(u"3"_s), u"复制 3 个项目"_s);
        row("createDirectoryUnder ja", ja.createDirectoryUnder(u"/data"_s), u"/data の下にディレクトリを作成"_s);
        // Two different numbers, so exchanged arguments would be noticed.
        row("differIdenticalFiles ja", ja.differIdenticalFiles(5, 12), u"異なるファイル: 5 件\n同一ファイル: 12 件"_s);
        row("sureToDelete ja", ja.sureToDelete(name), u"Backupを本当に削除しますか?"_s);
        row("sureToDelete zh", zh.sureToDelete(name), u"你确定要删除 Backup 吗?"_s);
        row("operationSuccess de", de.operationSuccess(u"Copy"_s), u"Copy Anfrage erfolgreich abgeschlossen."_s);
        // French puts a blank before the colon of each field.
        row("jobExportSuccessMsg fr",
            forLanguage(UILanguage::french).jobExportSuccessMsg(u"jobs.json"_s, u"backup"_s, u"left"_s).section(u'\n', 2, 2),
            u"Nom du fichier : jobs.json"_s);
        // Both Chinese tables share one text for a finished sync.
        row("completedSyncFromTo zh_TW same as zh", zhTw.completedSyncFromTo(u"B"_s, u"A"_s), zh.completedSyncFromTo(u"B"_s, u"A"_s));
    }

    void message()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Only Japanese and the Chinese tables word the remote deletion apart from the job
    // deletion; Japanese shows no job name.
    void sureToDeleteAgainstConfirmDeleteThisJob()
    {
        const QString name = u"Backup"_s;
        // This loop and the next together cover English and all seven entries of kLanguages, so a
        // table that moves from one group to the other fails in one of them.
        for (UILanguage language : {UILanguage::english, UILanguage::german, UILanguage::spanish,
                                    UILanguage::french, UILanguage::korean}) {
            const AppLocalizations& texts = forLanguage(language);
            // Both calls get the same name, so a difference can only come from the wording.
            QCOMPARE(texts.sureToDelete(name), texts.confirmDeleteThisJob(name));
        }
        for (UILanguage language : {UILanguage::japanese, UILanguage::chineseSimplified,
                                    UILanguage::chineseTraditional}) {
            const AppLocalizations& texts = forLanguage(language);
            QVERIFY2(texts.sureToDelete(name) != texts.confirmDeleteThisJob(name), qPrintable(texts.localeName()));
        }
        // The name is passed in but must not appear. The Japanese sureToDelete does show it, as
        // its row in message_data expects.
        QVERIFY(!forLanguage(UILanguage::japanese).confirmDeleteThisJob(name).contains(name));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
