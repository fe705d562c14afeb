/*
 * Shows the dialog in which the user edits what a comparison leaves out: ticked patterns, patterns
 * of their own and a size limit. It opens on a progress bar, and load() then turns the stored
 * rules into the tree and the size field. OK checks the size, rewrites the whole rule list from
 * the widgets, starts saving it and closes; a reset asks first and then rebuilds the form from the
 * default filters. load() and resetToDefault() are coroutines, so the dialog can be gone when they
 * resume, and they check for that after each wait.
 */
#include "compare/filtersettingsdialog.h"

#include "compare/filtersettingsnotifier.h"
#include "jobs/filtertreemodel.h"
#include "jobs/filtertreeview.h"
#include "kit/dialogkeys.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "mounts/pickerparts.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kContentWidth = 500;
constexpr int kContentHeight = 465;
constexpr int kContentInset = 16;
constexpr int kSizeFieldWidth = 80;
// This allows far more digits than a qint64 can hold, so the length does not bound the value;
// parseSize does.
constexpr int kSizeFieldMaxLength = 80;
constexpr int kTreeWidth = 400;
constexpr int kTreeHeight = 260;
constexpr int kPatternFieldWidth = 320;
constexpr int kAddButtonHeight = 25;

// The text stored with the size rule. Loading finds that rule by its type and not by this text.
const QString kMaxSizeRule = QStringLiteral("maxSize");

// Accepts just the ASCII digits. QChar's own isDigit also takes digits of other scripts, which
// parseSize could not turn into numbers by subtracting u'0'.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QWidget* row(const QList<QWidget*>& widgets, int spacing = 8)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : widgets)
        layout->addWidget(child);
    layout->addStretch(1);
    return widget;
}

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The group that holds the user's patterns: the last root with that label.
const FilterTreeNode* othersGroup(const QList<FilterTreeNode>& roots)
{
    // The result points into the list passed in, so it is valid only until that list is changed or
    // destroyed.
    for (auto it = roots.crbegin(); it != roots.crend(); ++it) {
        if (it->label == QStringView(filtertree::kOthersLabel))
            return &*it;
    }
    return nullptr;
}

} // namespace

// The dialog deletes itself when it closes, so a caller that keeps the returned pointer longer
// needs a QPointer. Without a context the active window becomes the parent, which may be null.
FilterSettingsDialog* FilterSettingsDialog::showDialog(QWidget* context, FilterSettingsNotifier& filters,
                                                       UsageDataCollector& usage)
{
    runDetached(usage.logEvent(QStringLiteral("show_filter_setting_dlg")),
                QStringLiteral("Recording the filter settings usage event"));
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new FilterSettingsDialog(filters, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
    return dialog;
}

// The widgets the dialog is made of, built before the dialog itself: the base class takes the
// title, body and buttons as constructor arguments, so they must exist before any member does. The
// struct owns nothing; it just carries the pointers across.
struct FilterSettingsDialog::Parts {
    QWidget* title = nullptr;
    QAbstractButton* close = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* progress = nullptr;
    QWidget* form = nullptr;
    QCheckBox* sizeLimit = nullptr;
    QLineEdit* sizeField = nullptr;
    QLineEdit* patternField = nullptr;
    QAbstractButton* add = nullptr;
    QToolButton* reset = nullptr;
    FilterTreeModel* model = nullptr;
    FilterTreeView* tree = nullptr;
    QWidget* body = nullptr;
    CustomFilledButton* cancel = nullptr;
    CustomFilledButton* ok = nullptr;

    static Parts make();
};

FilterSettingsDialog::Parts FilterSettingsDialog::Parts::make()
{
    const AppLocalizations& texts = AppLocalizations::of();
    Parts parts;
    parts.title = pickerparts::titleRow(texts.filter(), &parts.close);

    // The form, top to bottom.
    parts.form = new QWidget;
    auto* form = new QVBoxLayout(parts.form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);

    parts.sizeLimit = new QCheckBox(texts.dontCompareFilesOver() + QStringLiteral(" :"));
    parts.sizeLimit->setObjectName(QStringLiteral("sizeLimitCheck"));
    parts.sizeField = new QLineEdit;
    parts.sizeField->setObjectName(QStringLiteral("sizeField"));
    parts.sizeField->setFixedWidth(kSizeFieldWidth);
    parts.sizeField->setMaxLength(kSizeFieldMaxLength);
    parts.sizeField->setInputMethodHints(Qt::ImhDigitsOnly);
    parts.sizeField->setAccessibleName(texts.dontCompareFilesOver());
    form->addWidget(row({parts.sizeLimit, parts.sizeField, plainLabel(QStringLiteral("MB"))}));

    auto* exclude = plainLabel(texts.specifyWhichFilesOrFileTypesToExclude());
    exclude->setWordWrap(true);
    form->addWidget(exclude);

    parts.model = new FilterTreeModel;
    parts.tree = new FilterTreeView(parts.model);
    parts.tree->setFrameShape(QFrame::NoFrame);
    parts.tree->setAccessibleName(texts.specifyWhichFilesOrFileTypesToExclude());
    auto* treeBox = new QFrame;
    treeBox->setObjectName(QStringLiteral("filterTreeBox"));
    treeBox->setFixedSize(kTreeWidth, kTreeHeight);
    treeBox->setStyleSheet(QStringLiteral("QFrame#filterTreeBox { border: 1px solid #9e9e9e; }"));
    auto* treeLayout = new QVBoxLayout(treeBox);
    treeLayout->setContentsMargins(1, 1, 1, 1);
    treeLayout->addWidget(parts.tree);
    form->addWidget(treeBox);

    parts.patternField = new QLineEdit;
    parts.patternField->setObjectName(QStringLiteral("patternField"));
    parts.patternField->setFixedWidth(kPatternFieldWidth);
    parts.patternField->setPlaceholderText(texts.fileNameOrFileExtension());
    parts.patternField->setToolTip(texts.fileNameOrFileExtensionTooltip());
    parts.patternField->setAccessibleName(texts.fileNameOrFileExtension());
    auto* add = new CustomFilledButton(texts.add(), {});
    add->setObjectName(QStringLiteral("addPatternButton"));
    add->setFixedHeight(kAddButtonHeight);
    parts.add = add;
    form->addWidget(row({parts.patternField, add}));

    parts.reset = new QToolButton;
    parts.reset->setObjectName(QStringLiteral("resetButton"));
    parts.reset->setAutoRaise(true);
    parts.reset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    parts.reset->setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    parts.reset->setText(texts.resetToDefault());
    parts.reset->setCursor(Qt::PointingHandCursor);
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    resetRow->addWidget(parts.reset);
    form->addStretch(1);
    form->addLayout(resetRow);

    // Until the stored list is loaded only a progress indicator shows.
    auto* progress = new QProgressBar;
    // An empty range makes Qt show a moving busy bar, since the length of the loading is not
    // known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    parts.progress = new QWidget;
    parts.progress->setObjectName(QStringLiteral("loadingIndicator"));
    auto* progressLayout = new QVBoxLayout(parts.progress);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);

    parts.stack = new QStackedWidget;
    // The first page added to a QStackedWidget becomes the current one, so the progress page must
    // go in before the form.
    parts.stack->addWidget(parts.progress);
    parts.stack->addWidget(parts.form);
    parts.body = new CustomContainerInDlg(parts.stack, kContentWidth, kContentHeight,
                                          QMargins(kContentInset, kContentInset, kContentInset, kContentInset));

    parts.cancel = new CustomFilledButton(texts.cancel(), {});
    parts.cancel->setObjectName(QStringLiteral("cancelButton"));
    parts.ok = new CustomFilledButton(texts.ok(), {});
    parts.ok->setObjectName(QStringLiteral("okButton"));
    return parts;
}

FilterSettingsDialog::FilterSettingsDialog(FilterSettingsNotifier& filters, QWidget* parent)
    : FilterSettingsDialog(filters, Parts::make(), parent)
{
}

FilterSettingsDialog::FilterSettingsDialog(FilterSettingsNotifier& filters, Parts parts, QWidget* parent)
    : CustomDialog(parts.title, parts.body, {parts.cancel, parts.ok}, 25, parent),
      m_filters(filters),
      m_titleRow(parts.title),
      m_form(parts.form),
      m_buttons{parts.cancel, parts.ok},
      m_sizeLimit(parts.sizeLimit),
      m_sizeField(parts.sizeField),
      m_patternField(parts.patternField),
      m_model(parts.model),
      m_tree(parts.tree)
{
    setObjectName(QStringLiteral("filterSettingsDialog"));
    setModal(true);
    // A view does not own its model, and the model was made without a parent; this ties its
    // lifetime to the dialog.
    m_model->setParent(this);
    connect(parts.close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.ok, &QAbstractButton::clicked, this, [this] { buildExcludeRules(); });
    connect(parts.add, &QAbstractButton::clicked, this, &FilterSettingsDialog::addOthersPattern);
    connect(m_patternField, &QLineEdit::returnPressed, this, &FilterSettingsDialog::addOthersPattern);
    dialogkeys::setConfirmButton(this, parts.ok);
    // Return in this field adds the pattern, so it must not also press the confirm button set just
    // above.
    dialogkeys::keepEnterIn(m_patternField);
    // textEdited comes from the user's edits and not from setText, so the corrected text written
    // by keepDigitsOnly does not call it again.
    connect(m_sizeField, &QLineEdit::textEdited, this, &FilterSettingsDialog::keepDigitsOnly);
    // The size counts only while its box is ticked: until then the field takes no typing.
    m_sizeField->setEnabled(m_sizeLimit->isChecked());
    connect(m_sizeLimit, &QCheckBox::toggled, m_sizeField, &QWidget::setEnabled);
    connect(parts.reset, &QToolButton::clicked, this,
            [this] { runDetached(resetToDefault(), QStringLiteral("Resetting the comparison filters")); });
    QStackedWidget* stack = parts.stack;
    // load() emits loaded() before it fits the window, so the form is already the current page
    // when the size is worked out.
    connect(this, &FilterSettingsDialog::loaded, stack, [stack, this] { stack->setCurrentWidget(m_form); });

    setLoaded(false);
    // Loading starts from the event loop, after the constructor and showDialog are done. With the
    // dialog as context, the call is dropped if the dialog is deleted before that.
    QTimer::singleShot(0, this, [this] { runDetached(load(), QStringLiteral("Loading the comparison filters")); });
}

void FilterSettingsDialog::setLoaded(bool loaded)
{
    m_loaded = loaded;
    m_titleRow->setVisible(loaded);
    for (QWidget* button : std::as_const(m_buttons))
        button->setVisible(loaded);
}

QCoro::Task<void> FilterSettingsDialog::load()
{
    // The dialog may be closed and deleted while the rules are loading. The pointer is then null,
    // and the coroutine must end without touching a member.
    const QPointer<FilterSettingsDialog> self(this);
    const QList<ExcludeRule> rules = co_await m_filters.loadFilters();
    if (!self)
        co_return;
    initializeFilterTreeController(rules);
    setLoaded(true);
    Q_EMIT loaded();
    // The form, its title and its buttons are larger than the progress indicator they replace:
    // the dialog grows to them, and its focus starts in the form as a dialog's does.
    windowfit::fitToContent(this, parentWidget());
    dialogkeys::placeFocus(this);
}

QList<FilterTreeNode> FilterSettingsDialog::treeFromRules(const QList<ExcludeRule>& rules, FilterTreeNode others)
{
    // For an existRule its mere presence means ticked, while a customRule carries its own flag. So
    // an existRule "a" ticks the default pattern "a", and customRules "b" (checked) and "c"
    // (unchecked) become a ticked and an unticked entry in the user's group. An existRule that
    // matches no default pattern adds no entry.
    QSet<QString> ticked;
    QSet<QString> tickedCustom;
    for (const ExcludeRule& rule : rules) {
        if (rule.type == ExcludeRuleType::existRule)
            ticked.insert(rule.rule);
        else if (rule.type == ExcludeRuleType::customRule && rule.isChecked)
            tickedCustom.insert(rule.rule);
    }

    QList<FilterTreeNode> roots;
    for (const FilterTreeNode& group : filtertree::defaultFilters()) {
        FilterTreeNode node{group.label, false, false, false, {}};
        node.children.reserve(group.children.size());
        for (const FilterTreeNode& pattern : group.children)
            node.children.append(FilterTreeNode{pattern.label, ticked.contains(pattern.label), false, false, {}});
        roots.append(std::move(node));
    }
    if (!othersGroup(roots))
        roots.append(std::move(others));
    // The user's patterns go into the last root, so default filters that bring their own group for
    // them must have it at the end. The reference is taken after the append, which could move the
    // elements.
    FilterTreeNode& group = roots.last();
    // Ticks are looked up by text, so if the same custom pattern occurs twice and one is checked,
    // both show as ticked.
    for (const ExcludeRule& rule : rules) {
        if (rule.type == ExcludeRuleType::customRule)
            group.children.append(FilterTreeNode{rule.rule, tickedCustom.contains(rule.rule), true, false, {}});
    }
    // The groups were made unticked, so their state is worked out here, once all their children
    // are in place.
    filtertree::updateIndeterminateState(roots);
    return roots;
}

void FilterSettingsDialog::initializeFilterTreeController(const QList<ExcludeRule>& rules)
{
    // The first size rule counts. Without one, or with a size of -1, the box and the field keep
    // what they had, which is why resetToDefault clears them beforehand.
    const auto maxSize = std::find_if(rules.cbegin(), rules.cend(),
                                      [](const ExcludeRule& rule) { return rule.type == ExcludeRuleType::maxSize; });
    if (maxSize != rules.cend() && maxSize->size != -1) {
        m_sizeLimit->setChecked(maxSize->isChecked);
        m_sizeField->setText(QString::number(maxSize->size));
    }
    m_model->setTree(treeFromRules(rules, FilterTreeNode{QString::fromUtf16(filtertree::kOthersLabel), false, false,
                                                         false, {}}));
}

QStringList FilterSettingsDialog::getEnabledFilterRules() const
{
    return m_model->checkedPatterns();
}

ParseResult<std::optional<qint64>> FilterSettingsDialog::parseSize(const QString& text)
{
    using Result = ParseResult<std::optional<qint64>>;
    // An empty field is valid and means that no size rule is stored, unlike "0", which gives the
    // value 0.
    if (text.isEmpty())
        return Result::success(std::nullopt);
    const auto tooLarge = [] { return Result::failure(AppLocalizations::of().compareMaxSizeTooLarge()); };
    qint64 value = 0;
    for (const QChar c : text) {
        if (!isDigit(c))
            return tooLarge();
        const int digit = c.unicode() - u'0';
        // Tests the limit before multiplying, so the value cannot overflow. If the limit were 100
        // and the next digit 5, (100 - 5) / 10 = 9: a value of 9 goes on to 95, while 10 would
        // become 105 and is refused.
        if (value > (ExcludeRule::kMaxSize - digit) / 10)
            return tooLarge();
        value = value * 10 + digit;
    }
    return Result::success(value);
}

bool FilterSettingsDialog::buildExcludeRules()
{
    // Before loading ends the tree does not hold the stored rules, so saving now would replace
    // them with an empty list.
    if (!m_loaded)
        return false;
    // Every field is checked before the stored list is touched: a refused one keeps it.
    const ParseResult<std::optional<qint64>> size = parseSize(m_sizeField->text());
    if (!size) {
        appLogWarning(QStringLiteral("Filter settings not saved: the size \"%1\" is refused").arg(m_sizeField->text()));
        showMessageDialog(AppLocalizations::of().filter(), size.error());
        return false;
    }

    runDetached(m_filters.clearFilters(), QStringLiteral("Clearing the comparison filters"));
    // The user's patterns are stored whether ticked or not, each with its flag, so an unticked one
    // is still listed when the dialog opens again.
    if (const FilterTreeNode* others = othersGroup(m_model->tree())) {
        for (const FilterTreeNode& child : others->children)
            m_filters.addFilter(ExcludeRule{ExcludeRuleType::customRule, child.label, child.isChecked, 0});
    }
    // Of the other patterns just the ticked ones are stored. The false passed as their flag does
    // not matter when loading, because treeFromRules goes by the presence of the rule.
    const QStringList checked = getEnabledFilterRules();
    for (const QString& label : checked)
        m_filters.addFilter(ExcludeRule{ExcludeRuleType::existRule, label, false, 0});
    appLogDebug(QStringLiteral("checkedRules: [") + checked.join(QStringLiteral(", ")) + QStringLiteral("]"));
    // The number is stored even when the box is not ticked: "250" with an empty box comes back as
    // 250 with the limit off. The first star opens the parse result, the second the optional in
    // it.
    if (size->has_value())
        m_filters.addFilter(ExcludeRule{ExcludeRuleType::maxSize, kMaxSizeRule, m_sizeLimit->isChecked(), **size});
    runDetached(m_filters.saveFilters(), QStringLiteral("Saving the comparison filters"));
    accept();
    return true;
}

QCoro::Task<void> FilterSettingsDialog::resetToDefault()
{
    const QPointer<FilterSettingsDialog> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    QList<ButtonAction> answers;
    // Each answer closes the question, which is the top dialog at that moment, and its true or
    // false becomes the result awaited below.
    answers.append(ButtonAction{texts.cancel(), [] { closeTopDialog(false); }});
    answers.append(ButtonAction{texts.ok(), [] { closeTopDialog(true); }});
    const bool confirmed =
        co_await showChoiceDialog(texts.resetFilters(), texts.resetFiltersMsg(), std::move(answers));
    if (!self || !confirmed)
        co_return;
    // The rules are cleared as soon as the reset is confirmed, without waiting for OK. This is a
    // second wait, so the dialog has to be checked again afterwards.
    co_await m_filters.clearFilters();
    if (!self)
        co_return;
    // Done by hand because the call below leaves the box and the field alone when the rules hold
    // no size. Unticking the box also disables the field.
    m_sizeLimit->setChecked(false);
    m_sizeField->clear();
    initializeFilterTreeController(FilterSettingsNotifier::extractCheckedFilters(filtertree::defaultFilters()));
    Q_EMIT resetDone();
}

void FilterSettingsDialog::addOthersPattern()
{
    // The group's index is asked for after the pattern is added, so it refers to the changed tree;
    // expanding the group brings its entries into view.
    m_model->addUserPattern(m_patternField->text());
    m_tree->expand(m_model->othersIndex());
    m_patternField->clear();
}

void FilterSettingsDialog::keepDigitsOnly(const QString& typed)
{
    QString digits;
    digits.reserve(typed.size());
    // The cursor moves back by one for each dropped character in front of it. With "12a4" and the
    // cursor at 3, just after the "a", the text becomes "124" and the cursor 2, still in front of
    // the 4.
    int cursor = m_sizeField->cursorPosition();
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (isDigit(typed.at(i)))
            digits.append(typed.at(i));
        else if (i < m_sizeField->cursorPosition())
            --cursor;
    }
    // Valid input is left untouched, since setText would move the cursor to the end and clear the
    // field's undo history.
    if (digits == typed)
        return;
    m_sizeField->setText(digits);
    m_sizeField->setCursorPosition(cursor);
}
