/*
 * Keeps the state behind the form for creating or editing a remote: a private copy of the chosen
 * backend, the selected provider and the rows of an upstream list. setProvider prepares the
 * options for a table row, and loadStored builds on it by writing the stored configuration over
 * them. Edits then mark options as modified, and parameters() hands only those to
 * RemoteController. For union and combine remotes the rows are the source, and the text of the
 * "upstreams" option is rebuilt from them after each change.
 */
#include "remotes/remoteform.h"

#include "remotes/remotecontroller.h"
#include "util/remotepath.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kUpstreams = QStringLiteral("upstreams");
const QString kProvider = QStringLiteral("provider");

// Whether a ","-separated list of providers names `provider`; a blank entry names none.
bool listNames(const QString& list, const QString& provider)
{
    const QStringList names = list.split(u',');
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
        const QString trimmed = name.trimmed();
        return !trimmed.isEmpty() && trimmed == provider;
    });
}

// splitUpstreams separates entries at blanks, so an entry that contains one needs quotes to come
// back whole.
QString quotedIfBlank(const QString& text)
{
    return text.contains(u' ') ? u'"' + text + u'"' : text;
}

// A stored value as text: strings as they are, numbers and switches as rclone writes them.
QString storedText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Seventeen significant digits are enough to restore any double, and the 'g' format writes no
    // trailing zeros: 8 becomes "8". Values of other kinds, such as lists, fall through to the
    // empty text.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

} // namespace

RemoteForm::RemoteForm(Mode mode) : m_mode(mode) {}

// "a=b" gives the pair (a, b) and "a" gives (a, empty), where the empty part means that the option
// is basic but has no fixed value. An entry with more than one "=" splits into more than two parts
// and is not taken over.
QList<std::pair<QString, QString>> RemoteForm::parseNecessaryOptions(const QStringList& entries)
{
    QList<std::pair<QString, QString>> map;
    for (const QString& entry : entries) {
        if (!entry.contains(u'=')) {
            map.append({entry.trimmed(), QString()});
            continue;
        }
        const QStringList parts = entry.split(u'=');
        if (parts.size() == 2)
            map.append({parts[0].trimmed(), parts[1].trimmed()});
    }
    return map;
}

// An absent or blank filter shows the option for every provider. With no provider selected, "AWS"
// hides the option and "!AWS" shows it.
bool RemoteForm::shouldShowOption(const std::optional<QString>& filter, const QString& selectedProviderType)
{
    const QString text = filter.value_or(QString()).trimmed();
    if (text.isEmpty())
        return true;
    if (text.startsWith(u'!'))
        return !listNames(text.mid(1), selectedProviderType);
    return listNames(text, selectedProviderType);
}

// Differs from shouldShowOption for a blank filter: an example that names no provider is not a
// match, so that exampleCandidates can tell specific examples from general ones.
bool RemoteForm::matchesSelectedProvider(const QString& exampleProviders, const QString& selectedProviderType)
{
    // rclone marks an example as an option's filter: a list of providers, or with a leading
    // "!" every provider but those.
    if (exampleProviders.trimmed().isEmpty())
        return false;
    return shouldShowOption(exampleProviders, selectedProviderType);
}

// A password option is masked whatever its name, and a switch that is no password never is. For
// the rest the name decides: "secret_access_key" is masked, while "access_key_id" and "key_file"
// are not because of their endings.
bool RemoteForm::isMasked(const Option& option)
{
    if (option.isPassword)
        return true;
    if (option.type == QLatin1String("bool"))
        return false;
    static const QRegularExpression secret(QStringLiteral("key|secret|password|token"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notSecret(QStringLiteral("(_file|_url|_command|_id|_md5)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return secret.match(option.name).hasMatch() && !notSecret.match(option.name).hasMatch();
}

QString RemoteForm::stripOuterDoubleQuotes(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A single quote character both starts and ends with a quote; this check returns it unchanged
    // instead of treating it as a quoted text.
    if (trimmed.size() <= 1)
        return trimmed;
    if (trimmed.startsWith(u'"') && trimmed.endsWith(u'"'))
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

QStringList RemoteForm::splitUpstreams(const QString& text)
{
    // The quoted form is tried first, so blanks inside quotes do not split: "my dir=gd:" in quotes
    // followed by b:x gives the two entries my dir=gd: and b:x, after the outer quotes are
    // removed.
    static const QRegularExpression token(QStringLiteral("(\".*?\"|\\S+)"));
    static const QRegularExpression quotes(QStringLiteral("^\"|\"$"));
    QStringList tokens;
    auto matches = token.globalMatch(text.trimmed());
    while (matches.hasNext()) {
        QString value = matches.next().captured(1);
        value.remove(quotes);
        if (!value.isEmpty())
            tokens.append(value);
    }
    return tokens;
}

// Fields are joined as they stand, without adding quotes, so a field with a blank must already
// carry them, as those from addUpstreamEntry do. Blank fields are dropped: "a:", "" and " b:x "
// give "a: b:x".
QString RemoteForm::joinUnion(const QStringList& fields)
{
    QStringList parts;
    for (const QString& field : fields) {
        if (!field.trimmed().isEmpty())
            parts.append(field.trimmed());
    }
    return parts.join(u' ');
}

QString RemoteForm::joinCombine(const QList<CombinePair>& pairs)
{
    QStringList parts;
    for (const CombinePair& pair : pairs) {
        const QString dir = pair.dir.trimmed();
        const QString remote = pair.remote.trimmed();
        // A half-filled row stays in the form but adds nothing to the option until both parts have
        // text.
        if (dir.isEmpty() || remote.isEmpty())
            continue;
        // The quotes enclose the whole pair, not one side: the directory my docs and the remote
        // gd:x become "my docs=gd:x" with the quotes around it.
        parts.append(quotedIfBlank(dir + u'=' + remote));
    }
    return parts.join(u' ');
}

QString RemoteForm::remotePathValue(const QString& remote, const QString& path)
{
    if (remotepath::isLocalFs(remote))
        return remote + path;
    return remote + u':' + path;
}

// The order matters: the clone keeps edits away from the picker's entry,
// updateSelectedProviderOptions then reads its table row and fills m_necessaryOptions, and
// writeFixedValues looks the values up there. Only a new remote gets them marked as modified; when
// editing, showing a fixed value must not count as a change.
void RemoteForm::setProvider(const NewRemoteProviderItem& entry)
{
    m_item = entry.deepCloneForDialog();
    m_selectedProviderType = m_item->providerInfo.provider;
    m_displayNameOverride.clear();
    updateSelectedProviderOptions();
    writeFixedValues(m_mode == Mode::create);
}

QString RemoteForm::providerDisplayName() const
{
    if (!m_displayNameOverride.isEmpty())
        return m_displayNameOverride;
    return m_item ? m_item->providerInfo.displayName : QString();
}

void RemoteForm::updateSelectedProviderOptions()
{
    const RemoteProviderInfo& info = m_item->providerInfo;
    m_necessaryOptions = parseNecessaryOptions(info.necessaryOptions);
    // This pair is a filler that makes the list non-empty, so the early return below is not taken.
    // With no other necessary options, each option that does not bear this name becomes advanced.
    if (info.hideOptions)
        m_necessaryOptions.append({QStringLiteral("empty"), QStringLiteral("empty")});
    m_hasVirtualUpstreams = info.category == RemoteCategory::virtual_ && info.remoteOptionNames.contains(kUpstreams);
    // A row without necessary options keeps the order and the advanced flags that the backend came
    // with.
    if (m_necessaryOptions.isEmpty())
        return;

    QStringList order;
    for (const QString& entry : info.necessaryOptions)
        order.append(entry.section(u'=', 0, 0).trimmed());
    OptionList& options = *m_item->options;
    for (Option& option : options) {
        // The table overrules the backend's own flag in both directions: an option it does not
        // name becomes advanced even if it was basic.
        const bool basic = std::any_of(m_necessaryOptions.cbegin(), m_necessaryOptions.cend(),
                                       [&](const auto& entry) { return entry.first == option.name; });
        option.advanced = !basic;
    }
    // Basic options come first, in the order of the table; two advanced ones compare as equal, so
    // the stable sort keeps their order. With "b", "a" as necessary options, the list a, x, b
    // becomes b, a, x.
    std::stable_sort(options.begin(), options.end(), [&order](const Option& a, const Option& b) {
        if (a.advanced != b.advanced)
            return !a.advanced;
        if (a.advanced)
            return false;
        return order.indexOf(a.name) < order.indexOf(b.name);
    });
}

void RemoteForm::writeFixedValues(bool markModified)
{
    for (Option& option : *m_item->options) {
        const std::optional<QString> fixed = fixedValue(option.name);
        if (!fixed)
            continue;
        option.value = *fixed;
        if (markModified)
            option.modified = true;
    }
}

std::optional<QString> RemoteForm::fixedValue(const QString& optionName) const
{
    for (const auto& [name, value] : m_necessaryOptions) {
        // An entry without a value only makes its option basic, so it is passed over here.
        if (name == optionName && !value.isEmpty())
            return value;
    }
    return std::nullopt;
}

// Gives false, with the form untouched, when the configuration has no type or no entry is made for
// that type.
bool RemoteForm::loadStored(const QList<NewRemoteProviderItem>& entries, const QJsonObject& config)
{
    const QString type = config.value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        return false;
    auto byType = std::find_if(entries.cbegin(), entries.cend(),
                               [&](const NewRemoteProviderItem& entry) { return entry.name == type; });
    if (byType == entries.cend())
        return false;
    const NewRemoteProviderItem* selected = &*byType;
    // Searches for a more fitting table row by its provider key. When there is none the selection
    // stays as it was, so an s3 remote with a provider unknown to the table keeps the first s3
    // entry.
    auto select = [&](const QString& key) {
        auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const NewRemoteProviderItem& entry) {
            return entry.providerInfo.provider == key;
        });
        if (found != entries.cend())
            selected = &*found;
    };
    QString displayName;
    const auto text = [&config](const char* key) { return storedText(config.value(QLatin1String(key))); };
    if (type == QLatin1String("s3") && config.contains(kProvider)) {
        select(text("provider"));
    } else if (type == QLatin1String("drive")) {
        // Checked before "team_drive", so a remote with both settings is shown as shared with me.
        // A team drive uses the ordinary "drive" row and differs only in the name displayed.
        if (text("shared_with_me") == QLatin1String("true")) {
            select(QStringLiteral("drive share with me"));
        } else if (!text("team_drive").isEmpty()) {
            select(QStringLiteral("drive"));
            displayName = QStringLiteral("Google Shared Drive");
        }
    } else if (type == QLatin1String("dropbox") && text("dropbox_business") == QLatin1String("true")) {
        select(QStringLiteral("dropbox business"));
    } else if (type == QLatin1String("box") && text("box_sub_type") == QLatin1String("enterprise")) {
        select(QStringLiteral("box business"));
    }

    // setProvider clears the display name override, so the name found above can be set only after
    // it.
    setProvider(*selected);
    m_displayNameOverride = displayName;
    // The backend's "provider" option decides which provider-specific options apply; a
    // backend without one has no provider to filter by.
    const bool hasProviderOption = std::any_of(m_item->options->cbegin(), m_item->options->cend(),
                                               [](const Option& option) { return option.name == kProvider; });
    if (!hasProviderOption)
        m_selectedProviderType.clear();

    for (Option& option : *m_item->options) {
        // The copies may arrive modified, as "no_check_bucket" does. Clearing the mark on every
        // option means that an update sends only what is changed after loading.
        option.modified = false;
        if (!config.contains(option.name)) {
            // Not stored: rclone uses its own default, whatever a new remote would start with.
            if (!fixedValue(option.name))
                option.value = option.rcloneDefaultStr;
            continue;
        }
        // rclone keeps passwords obscured: the field starts empty and means "unchanged".
        option.value = option.isPassword ? QString() : storedText(config.value(option.name));
    }
    // Turns the stored text into rows. The old rows are cleared first, since addUpstreamEntry only
    // appends.
    if (const int index = upstreamsOptionIndex(); index >= 0 && upstreamKind() != UpstreamKind::none) {
        m_unionFields.clear();
        m_combinePairs.clear();
        for (const QString& token : splitUpstreams((*m_item->options)[index].value))
            addUpstreamEntry(token);
        // The text is rebuilt from the rows, which can change its quotes and spacing; passing
        // false keeps that from counting as an edit by the user.
        syncUpstreamsBackToOption(false);
    }
    // Keeps ensureUpstreamsInit from adding an empty row to the loaded ones.
    m_upstreamsInitialised = true;
    return true;
}

// Needs a provider chosen beforehand for the address: without one only the name is set, and a
// later setProvider would replace the options written here with a fresh copy.
void RemoteForm::prefillNas(const NasPrefill& nas)
{
    m_remoteName = nas.hasDevice ? nas.name : QStringLiteral("Synology NAS");
    if (!nas.hasDevice || !m_item)
        return;
    const bool webdav = nas.connectionMethod.toLower() == QLatin1String("webdav");
    for (Option& option : *m_item->options) {
        if (option.name != QLatin1String("url") && option.name != QLatin1String("host"))
            continue;
        option.value = webdav ? nas.url + QStringLiteral(":5006") : nas.ip;
        option.modified = true;
    }
}

// The backend name alone is not enough: the table row must also be virtual and list "upstreams"
// among its remote options. For `none` no rows are kept and the option holds its text directly.
RemoteForm::UpstreamKind RemoteForm::upstreamKind() const
{
    if (!m_item || !m_hasVirtualUpstreams)
        return UpstreamKind::none;
    if (m_item->name == QLatin1String("union"))
        return UpstreamKind::unionList;
    if (m_item->name == QLatin1String("combine"))
        return UpstreamKind::combinePairs;
    return UpstreamKind::none;
}

bool RemoteForm::isRemotePathOption(const Option& option) const
{
    return m_item && m_item->providerInfo.category == RemoteCategory::virtual_
           && m_item->providerInfo.remoteOptionNames.contains(option.name);
}

// The index counts in the sorted option list. Asking for advanced options does not lift the
// provider filter: an option of another provider stays hidden.
bool RemoteForm::isOptionVisible(int index, bool showAdvanced) const
{
    if (!m_item || index < 0 || index >= m_item->options->size())
        return false;
    const Option& option = m_item->options->at(index);
    if (option.advanced && !showAdvanced)
        return false;
    return shouldShowOption(option.provider, m_selectedProviderType);
}

void RemoteForm::setOptionValue(int index, const QString& value)
{
    if (!m_item || index < 0 || index >= m_item->options->size())
        return;
    Option& option = (*m_item->options)[index];
    option.value = value;
    // When editing, an emptied password means "keep the stored one" and must not be sent. Any
    // other emptied field is a real change and is sent as the empty text.
    option.modified = !(m_mode == Mode::edit && option.isPassword && value.isEmpty());
}

QList<Example> RemoteForm::exampleCandidates(int index) const
{
    if (!m_item || index < 0 || index >= m_item->options->size())
        return {};
    const QList<Example>& examples = m_item->options->at(index).examples;
    QList<Example> matching;
    for (const Example& example : examples) {
        if (matchesSelectedProvider(example.provider, m_selectedProviderType))
            matching.append(example);
    }
    // With no example for the selected provider, all of them are offered; as soon as one matches,
    // the examples without a provider are left out too.
    return matching.isEmpty() ? examples : matching;
}

// A missing name does not end the check, so the result can report it together with an option. Only
// the first missing option is given, as an index into the option list.
RemoteForm::SaveCheck RemoteForm::checkToSave() const
{
    SaveCheck check;
    if (m_remoteName.trimmed().isEmpty()) {
        check.valid = false;
        check.nameMissing = true;
    }
    if (!m_item)
        return check;
    for (int index = 0; index < m_item->options->size(); ++index) {
        const Option& option = m_item->options->at(index);
        // A text of blanks counts as empty, since getParameters would trim it to nothing. Advanced
        // options are checked as well, whether or not they are on display.
        if (!option.required || !option.value.trimmed().isEmpty())
            continue;
        // An empty password of a stored remote is kept as it is.
        if (m_mode == Mode::edit && option.isPassword)
            continue;
        // An option that does not apply to the selected provider is not shown, so the user could
        // not fill it in.
        if (!shouldShowOption(option.provider, m_selectedProviderType))
            continue;
        check.valid = false;
        check.missingOption = index;
        break;
    }
    return check;
}

// A provider option that still has its starting value may be unmodified, and getParameters would
// leave it out. This has to run before parameters() for the choice to reach rclone.
void RemoteForm::markProviderForCreate()
{
    if (!m_item || m_mode != Mode::create)
        return;
    for (Option& option : *m_item->options) {
        if (option.name == kProvider)
            option.modified = true;
    }
}

OrderedJson RemoteForm::parameters() const
{
    if (!m_item)
        return OrderedJson::object();
    // The filter here is the current text of the "provider" option, not m_selectedProviderType.
    return RemoteController::getParameters(*m_item, RemoteController::getSelectedProvider(*m_item));
}

int RemoteForm::upstreamsOptionIndex() const
{
    if (!m_item)
        return -1;
    for (int index = 0; index < m_item->options->size(); ++index) {
        if (m_item->options->at(index).name == kUpstreams)
            return index;
    }
    return -1;
}

// Gives a new union or combine remote one empty row to start with. The flag makes this happen
// once, so a user who removes the last row does not get it back.
void RemoteForm::ensureUpstreamsInit()
{
    if (m_upstreamsInitialised || m_mode != Mode::create)
        return;
    m_upstreamsInitialised = true;
    if (upstreamKind() == UpstreamKind::unionList)
        m_unionFields.append(QString());
    else if (upstreamKind() == UpstreamKind::combinePairs && m_combinePairs.isEmpty())
        m_combinePairs.append(CombinePair());
}

// A union row keeps the added quotes, because joinUnion adds none. A combine row loses them again,
// because joinCombine quotes the finished pair.
void RemoteForm::addUpstreamEntry(const QString& text)
{
    const QString initial = quotedIfBlank(text);
    if (upstreamKind() == UpstreamKind::unionList) {
        m_unionFields.append(initial);
    } else if (upstreamKind() == UpstreamKind::combinePairs) {
        const QString stripped = stripOuterDoubleQuotes(initial);
        // Only the first "=" separates: docs=gd:a=b gives the directory docs and the remote
        // gd:a=b. A text without one becomes an empty pair for the user to fill in.
        const qsizetype equals = stripped.indexOf(u'=');
        if (equals < 0)
            m_combinePairs.append(CombinePair());
        else
            m_combinePairs.append(CombinePair{stripped.left(equals), stripped.mid(equals + 1)});
    }
}

void RemoteForm::addUpstreamField(const QString& initialText)
{
    addUpstreamEntry(initialText);
    syncUpstreamsBackToOption(true);
}

void RemoteForm::removeUpstreamField(int index)
{
    if (upstreamKind() == UpstreamKind::unionList) {
        if (index < 0 || index >= m_unionFields.size())
            return;
        m_unionFields.removeAt(index);
    } else if (upstreamKind() == UpstreamKind::combinePairs) {
        if (index < 0 || index >= m_combinePairs.size())
            return;
        m_combinePairs.removeAt(index);
    } else {
        // Going on to the sync would replace the text of an "upstreams" option that has no rows
        // with the join of an unrelated list.
        return;
    }
    syncUpstreamsBackToOption(true);
}

void RemoteForm::setUnionField(int index, const QString& text)
{
    if (index < 0 || index >= m_unionFields.size())
        return;
    // The text is kept as typed, blanks at the ends included; joinUnion trims when it builds the
    // option's value.
    m_unionFields[index] = text;
    syncUpstreamsBackToOption(true);
}

void RemoteForm::setCombinePair(int index, const QString& dir, const QString& remote)
{
    if (index < 0 || index >= m_combinePairs.size())
        return;
    // The row is replaced even when a part is empty, so the indexes of the other rows do not shift
    // while the user types.
    m_combinePairs[index] = CombinePair{dir, remote};
    syncUpstreamsBackToOption(true);
}

// The option's text is rebuilt as a whole from the rows, so whatever it held before is lost: the
// pairs (a, x:) and (b, empty) leave "a=x:". A backend without the option is left alone.
void RemoteForm::syncUpstreamsBackToOption(bool markModified)
{
    const int index = upstreamsOptionIndex();
    if (index < 0)
        return;
    Option& option = (*m_item->options)[index];
    option.value = upstreamKind() == UpstreamKind::combinePairs ? joinCombine(m_combinePairs) : joinUnion(m_unionFields);
    if (markModified)
        option.modified = true;
}
