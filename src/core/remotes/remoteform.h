#pragma once

#include "remotes/newremoteprovideritem.h"
#include "util/orderedjson.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What a NAS found on the local network gives the remote form: the device (absent when the
// user chose none) and how to connect to it ("WebDAV", "SMB", "FTP" or "SFTP").
struct NasPrefill {
    bool hasDevice = false;
    QString name;
    QString ip;
    QString url;
    QString connectionMethod;
};

// The state of the remote form without its widgets: the backend being configured with the
// values of its options, which options are basic and which are fixed, the upstream fields of
// union and combine remotes, whether the form may be saved and what a save sends.
//
// New mode edits a copy of a picker entry: the fixed values of the provider table and
// "no_check_bucket" are sent with what the user typed. Edit mode starts from the stored
// configuration and sends only what the user changed; password fields start empty, meaning
// unchanged (rclone keeps them obscured, so the stored text is never shown or sent back).
class RemoteForm {
public:
    enum class Mode { create, edit };
    enum class UpstreamKind { none, unionList, combinePairs };

    struct CombinePair {
        QString dir;
        QString remote;
        bool operator==(const CombinePair& other) const = default;
    };

    // Why a form cannot be saved yet; `valid` when it can.
    struct SaveCheck {
        bool valid = true;
        bool nameMissing = false;
        // The index of the first required option that is empty, when that is the reason.
        std::optional<int> missingOption;
    };

    explicit RemoteForm(Mode mode = Mode::create);

    Mode mode() const { return m_mode; }
    bool isEditMode() const { return m_mode == Mode::edit; }

    QString remoteName() const { return m_remoteName; }
    void setRemoteName(const QString& name) { m_remoteName = name; }

    // New mode: a deep copy of the picker entry becomes the form's backend; its fixed values
    // are written and marked to be sent.
    void setProvider(const NewRemoteProviderItem& entry);
    bool hasProvider() const { return m_item.has_value(); }
    const NewRemoteProviderItem& providerItem() const { return *m_item; }
    const RemoteProviderInfo& providerInfo() const { return m_item->providerInfo; }
    OptionList& options() { return *m_item->options; }
    const OptionList& options() const { return *m_item->options; }
    // The display name in the heading (edit mode may name a kind the table has no row for).
    QString providerDisplayName() const;

    // Edit mode: picks the entry of `entries` that the stored configuration describes
    // (backend type, refined by the stored s3 provider and the drive, dropbox and box
    // variants), fills the options with the stored values and the upstream fields from the
    // stored "upstreams". False when the configuration names no type or no entry serves it;
    // the form then stays without a provider.
    bool loadStored(const QList<NewRemoteProviderItem>& entries, const QJsonObject& config);

    // The NAS's name (or "Synology NAS" without a device) as the remote name, and its address
    // in the "url" or "host" options (nothing without a device).
    void prefillNas(const NasPrefill& nas);

    // The provider key that options and examples are filtered against.
    QString selectedProviderType() const { return m_selectedProviderType; }
    // Option name to fixed value (empty text: basic without a fixed value).
    const QList<std::pair<QString, QString>>& necessaryOptions() const { return m_necessaryOptions; }
    std::optional<QString> fixedValue(const QString& optionName) const;
    bool hasVirtualUpstreams() const { return m_hasVirtualUpstreams; }
    UpstreamKind upstreamKind() const;
    // The option's value names a remote and a folder in it (virtual backends).
    bool isRemotePathOption(const Option& option) const;

    // Whether the option's row is drawn (advanced ones only while `showAdvanced`).
    bool isOptionVisible(int index, bool showAdvanced) const;

    // A value typed, picked from a list or from the folder picker: the option is to be sent.
    // In edit mode an emptied password field means "unchanged" again.
    void setOptionValue(int index, const QString& value);
    // The examples offered for the option: those that apply to the selected provider
    // (matchesSelectedProvider), or all when none does.
    QList<Example> exampleCandidates(int index) const;

    SaveCheck checkToSave() const;
    // New mode, before the create: the backend's "provider" option is always sent.
    void markProviderForCreate();
    // What config/create or config/update carries: the options marked to be sent that apply
    // to the selected provider, name to trimmed text, in option order.
    OrderedJson parameters() const;

    // --- Upstream fields of union and combine remotes -----------------------------------
    const QStringList& unionFields() const { return m_unionFields; }
    const QList<CombinePair>& combinePairs() const { return m_combinePairs; }
    // New mode, once: a union gets one empty field, a combine one empty pair.
    void ensureUpstreamsInit();
    void addUpstreamField(const QString& initialText = {});
    void removeUpstreamField(int index);
    void setUnionField(int index, const QString& text);
    void setCombinePair(int index, const QString& dir, const QString& remote);

    // --- Rules, usable alone -------------------------------------------------------------
    // Option name to fixed value, in the table's order; an entry with more than one "=" is
    // left out, blanks around names and values are dropped.
    static QList<std::pair<QString, QString>> parseNecessaryOptions(const QStringList& entries);
    // Whether a provider filter admits the provider: no filter or an empty one admits all; a
    // filter lists providers separated by "," and admits those, or with a leading "!" all
    // but those.
    static bool shouldShowOption(const std::optional<QString>& filter, const QString& selectedProviderType);
    // Whether an example applies to the provider: its provider list is read as a filter
    // (shouldShowOption, so "!a,b" applies to all but a and b); a blank list names none.
    static bool matchesSelectedProvider(const QString& exampleProviders, const QString& selectedProviderType);
    // Secrets shown masked: rclone's password options and text options whose name says key,
    // secret, password or token, but not the names of files, addresses, commands, ids or
    // checksums.
    static bool isMasked(const Option& option);
    // The trimmed text without one enclosing pair of double quotes.
    static QString stripOuterDoubleQuotes(const QString& text);
    // A stored "upstreams" value as its entries: blank-separated, a double-quoted run kept
    // whole, the quotes removed.
    static QStringList splitUpstreams(const QString& text);
    static QString joinUnion(const QStringList& fields);
    static QString joinCombine(const QList<CombinePair>& pairs);
    // What a folder picked for a remote-path option reads: "remote:path", or the local disk's
    // root followed directly by the path.
    static QString remotePathValue(const QString& remote, const QString& path);

private:
    void updateSelectedProviderOptions();
    void writeFixedValues(bool markModified);
    void syncUpstreamsBackToOption(bool markModified);
    int upstreamsOptionIndex() const;
    void addUpstreamEntry(const QString& text);

    Mode m_mode;
    QString m_remoteName;
    std::optional<NewRemoteProviderItem> m_item;
    QString m_selectedProviderType;
    QString m_displayNameOverride;
    QList<std::pair<QString, QString>> m_necessaryOptions;
    bool m_hasVirtualUpstreams = false;
    QStringList m_unionFields;
    QList<CombinePair> m_combinePairs;
    bool m_upstreamsInitialised = false;
};
