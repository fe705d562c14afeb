// The remote form's model over rclone's provider description: a config/providers reply, then
// a NUL byte and a stored remote's configuration as config/get gives it (without the second
// part the stored remote is of the first backend's type). Every picker entry of the reply
// becomes a new form, and the stored remote an edited one; each form is shown, checked and
// saved as the dialog does it.
#include "fuzzinput.h"

#include "remotes/remoteform.h"

#include <QJsonArray>

#include <algorithm>

namespace {

using fuzzinput::check;

QList<ProviderItem> backends(const QJsonObject& reply)
{
    QList<ProviderItem> items;
    for (const QJsonValue& entry : reply.value(QStringLiteral("providers")).toArray()) {
        if (!entry.isObject())
            continue;
        try {
            items.append(ProviderItem::fromJson(entry.toObject()));
        } catch (const JsonTypeError&) {
        }
    }
    return items;
}

// What a save sends is the trimmed text of options of the form, nothing else.
void checkSent(const RemoteForm& form)
{
    const OrderedJson sent = form.parameters();
    check(sent.is_object(), "a save sends an object");
    for (const auto& [key, value] : sent.items()) {
        check(value.is_string(), "a save sends texts");
        const QString name = QString::fromStdString(key);
        const QString text = QString::fromStdString(value.get<std::string>());
        const bool fromTheForm = std::any_of(form.options().cbegin(), form.options().cend(), [&](const Option& o) {
            return o.name == name && o.modified && o.value.trimmed() == text;
        });
        check(fromTheForm, "a save sends only changed options of the form, trimmed");
    }
}

// Draws every row as the dialog does, offers every option's examples and checks the form.
void exercise(RemoteForm& form)
{
    form.ensureUpstreamsInit();
    for (int index = 0; index < form.options().size(); ++index) {
        const bool basic = form.isOptionVisible(index, false);
        check(!basic || form.isOptionVisible(index, true), "a basic row stays when advanced ones show");
        const Option& option = form.options().at(index);
        const QList<Example> offered = form.exampleCandidates(index);
        check(offered.size() <= option.examples.size() && offered.isEmpty() == option.examples.isEmpty(),
              "the examples offered are some of the option's, never none of several");
        if (const std::optional<QString> fixed = form.fixedValue(option.name))
            check(!fixed->isEmpty(), "a fixed value is a value");
    }
    const RemoteForm::SaveCheck save = form.checkToSave();
    check(save.valid == (!save.nameMissing && !save.missingOption), "a form that cannot be saved says why");
    if (save.missingOption) {
        check(*save.missingOption >= 0 && *save.missingOption < form.options().size(), "the missing option exists");
        const Option& missing = form.options().at(*save.missingOption);
        check(missing.required && missing.value.trimmed().isEmpty(), "the missing option is required and empty");
    }
    checkSent(form);
}

QString upstreamText(const RemoteForm& form)
{
    return form.upstreamKind() == RemoteForm::UpstreamKind::combinePairs ? RemoteForm::joinCombine(form.combinePairs())
                                                                         : RemoteForm::joinUnion(form.unionFields());
}

void editStored(const QList<NewRemoteProviderItem>& entries, const QJsonObject& stored)
{
    RemoteForm form(RemoteForm::Mode::edit);
    form.setRemoteName(QStringLiteral("stored"));
    if (!form.loadStored(entries, stored))
        return;
    check(form.providerItem().name == stored.value(QStringLiteral("type")).toString(),
          "an edited remote keeps its backend");
    check(form.parameters().empty(), "an edited remote sends nothing until a value changes");
    if (form.upstreamKind() != RemoteForm::UpstreamKind::none) {
        // The upstream fields give a text that reads back as the same fields.
        const QString text = upstreamText(form);
        QJsonObject again = stored;
        again.insert(QStringLiteral("upstreams"), text);
        RemoteForm reread(RemoteForm::Mode::edit);
        if (reread.loadStored(entries, again))
            check(upstreamText(reread) == text, "the upstream text is read back as it was written");
    }
    exercise(form);
    // Each example taken, as the user picks it.
    for (int index = 0; index < form.options().size(); ++index) {
        const QList<Example> offered = form.exampleCandidates(index);
        if (!offered.isEmpty())
            form.setOptionValue(index, offered.first().value);
    }
    checkSent(form);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzzinput::bytes(data, size);
    const qsizetype separator = input.indexOf('\0');
    const QByteArray providersPart = separator < 0 ? input : input.left(separator);
    const auto reply = fuzzinput::replyObject(reinterpret_cast<const uint8_t*>(providersPart.constData()),
                                              size_t(providersPart.size()));
    if (!reply)
        return 0;
    const QList<ProviderItem> items = backends(*reply);
    if (items.isEmpty())
        return 0;
    const QList<NewRemoteProviderItem> entries = getNewRemoteProviderItems(items);

    for (const NewRemoteProviderItem& entry : entries) {
        RemoteForm form;
        form.setProvider(entry);
        form.setRemoteName(QStringLiteral("new"));
        exercise(form);
        form.markProviderForCreate();
        if (form.upstreamKind() != RemoteForm::UpstreamKind::none)
            form.addUpstreamField(QStringLiteral("a b"));
        checkSent(form);
        check(entry.options->size() == form.options().size(), "a form keeps every option of its entry");
    }

    QJsonObject stored{{QStringLiteral("type"), items.first().name}};
    if (separator >= 0) {
        const QByteArray storedPart = input.mid(separator + 1);
        const auto config = fuzzinput::replyObject(reinterpret_cast<const uint8_t*>(storedPart.constData()),
                                                   size_t(storedPart.size()));
        if (!config)
            return 0;
        stored = *config;
    }
    editStored(entries, stored);
    return 0;
}
