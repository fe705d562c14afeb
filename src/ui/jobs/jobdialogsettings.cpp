/*
 * Builds the advanced-settings page and the filter page of the job dialog and handles the clicks
 * made on them. Each page builder makes its inputs, keeps them in members and returns a page
 * without a parent, so the caller has to place it in a parent or layout that will own it. The
 * small row builders lay out one setting and wire its signals. The slots for restoring defaults
 * and adding a pattern work through those members, so the page concerned has to be built before
 * they run. The filter page also needs m_filterModel to be set beforehand.
 */
#include "jobs/jobdialog.h"

#include "jobs/filtertreemodel.h"
#include "jobs/filtertreeview.h"
#include "jobs/jobdialogwidgets.h"
#include "kit/apptheme.h"
#include "kit/dialogkeys.h"
#include "l10n/applocalizations.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace jobdialogwidgets;

namespace {

// These are texts, not numbers, because they go straight into line edits. Both
// buildAdvancedSettings and restoreDefaultSettings read them, so a fresh dialog and a restored one
// show the same values.
const QString kDefaultTransfers = QStringLiteral("4");
const QString kDefaultMultiThreadStreams = QStringLiteral("4");
const QString kDefaultCheckers = QStringLiteral("8");
const QString kDefaultRetries = QStringLiteral("3");

} // namespace

// ---------------------------------------------------------------------------------------
// Advanced settings step

QLabel* JobDialog::buildSectionTitle(const QString& text)
{
    // The colon is added here, so callers pass the bare translated text.
    auto* label = boldLabel(text + u':');
    label->setObjectName(QStringLiteral("sectionTitle"));
    return label;
}

// Lays out the title, the field and the arrow pair in columns 0 to 2, with the note beneath them.
// The field must already have its object name, since the arrow names are derived from it:
// "transfersField" gives "transfersFieldUp" and "transfersFieldDown".
QWidget* JobDialog::buildNumberSetting(const QString& title, const QString& subtitle, QLineEdit* field)
{
    auto* setting = new QWidget;
    auto* grid = new QGridLayout(setting);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setBuddy(field);
    grid->addWidget(titleLabel, 0, 0);
    // This is a hint for on-screen keyboards and does not restrict what can be typed, so
    // stepNumber still has to cope with a text that is no number.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setFixedWidth(70);
    field->setAccessibleName(title);
    grid->addWidget(field, 0, 1);
    auto* arrows = new QWidget;
    auto* arrowLayout = new QVBoxLayout(arrows);
    arrowLayout->setContentsMargins(0, 0, 0, 0);
    arrowLayout->setSpacing(0);
    auto* up = new QToolButton;
    up->setObjectName(field->objectName() + QStringLiteral("Up"));
    up->setIcon(onSurfaceIcon(QStringLiteral(":/icons/job_dialog/arrow_up.svg")));
    up->setFixedSize(22, 14);
    up->setAutoRaise(true);
    // Without focus of its own, an arrow leaves the cursor in the field when clicked and adds no
    // extra stop to the Tab order.
    up->setFocusPolicy(Qt::NoFocus);
    auto* down = new QToolButton;
    down->setObjectName(field->objectName() + QStringLiteral("Down"));
    down->setIcon(onSurfaceIcon(QStringLiteral(":/icons/job_dialog/arrow_down.svg")));
    down->setFixedSize(22, 14);
    down->setAutoRaise(true);
    down->setFocusPolicy(Qt::NoFocus);
    // The field can be captured as a plain pointer because the grid makes it and the arrows
    // descendants of the same setting widget, so they are destroyed together.
    connect(up, &QToolButton::clicked, this, [this, field] { stepNumber(field, 1); });
    connect(down, &QToolButton::clicked, this, [this, field] { stepNumber(field, -1); });
    arrowLayout->addWidget(up);
    arrowLayout->addWidget(down);
    grid->addWidget(arrows, 0, 2);
    grid->addWidget(noteLabel(subtitle), 1, 0, 1, 3);
    // Column 0 is the one with a stretch factor, so spare width goes to the title and the field
    // and arrows stay lined up at the right from row to row.
    grid->setColumnStretch(0, 3);
    return setting;
}

// Reads the field afresh on each click, so a value typed by hand is the starting point: "4" with a
// delta of 1 becomes "5", and with -1 becomes "3".
void JobDialog::stepNumber(QLineEdit* field, int delta)
{
    // A text that is not a whole number is left for the user to correct.
    bool ok = false;
    // toInt clears ok for an empty text, for one such as "4x" and for a number outside the range
    // of int; in those cases the field keeps its text.
    const int value = field->text().trimmed().toInt(&ok);
    if (ok)
        field->setText(QString::number(value + delta));
}

// The boxes passed in have no text of their own; the title stands in a separate label that can
// wrap. That is why the title is also set as the accessible name, or a screen reader would find a
// nameless box.
QWidget* JobDialog::buildCheckSetting(const QString& title, const QString& subtitle, QCheckBox* box)
{
    auto* setting = new QWidget;
    auto* grid = new QGridLayout(setting);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setBuddy(box);
    box->setAccessibleName(title);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(box, 0, 1, Qt::AlignRight);
    grid->addWidget(noteLabel(subtitle), 1, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    return setting;
}

// Creates the inputs first and then the rows that show them, grouped under three section titles.
// It must run before refreshDirectionDependents, which shows or hides two of these rows.
QWidget* JobDialog::buildAdvancedSettings()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 12, 4);
    layout->setSpacing(10);
    // Sets the object name at creation, before buildNumberSetting derives the arrow names from it.
    auto field = [](const QString& name, const QString& value) {
        auto* edit = new QLineEdit(value);
        edit->setObjectName(name);
        return edit;
    };
    m_transfers = field(QStringLiteral("transfersField"), kDefaultTransfers);
    m_multiThreadStreams = field(QStringLiteral("multiThreadStreamsField"), kDefaultMultiThreadStreams);
    m_checkers = field(QStringLiteral("checkersField"), kDefaultCheckers);
    m_retries = field(QStringLiteral("retriesField"), kDefaultRetries);
    m_resync = new QCheckBox;
    m_resync->setObjectName(QStringLiteral("resyncBox"));
    m_checkSum = new QCheckBox;
    m_checkSum->setObjectName(QStringLiteral("checkSumBox"));
    m_forceSync = new QCheckBox;
    m_forceSync->setObjectName(QStringLiteral("forceSyncBox"));

    layout->addWidget(buildSectionTitle(texts.performance()));
    layout->addWidget(buildNumberSetting(texts.advancedSettings1Title(), texts.advancedSettings1Subtitle(), m_transfers));
    layout->addWidget(buildNumberSetting(texts.advancedSettings2Title(), texts.advancedSettings2Subtitle(),
                                         m_multiThreadStreams));
    layout->addWidget(buildNumberSetting(texts.advancedSettings3Title(), texts.advancedSettings3Subtitle(), m_checkers));
    layout->addSpacing(25);
    layout->addWidget(buildSectionTitle(texts.safetyAndIntegrity()));
    // The whole row is kept, not just the box, so that refreshDirectionDependents can hide the
    // title and note along with it when the sync goes one way.
    m_resyncRow = buildCheckSetting(texts.resyncToVerifyPathsAreValid(), texts.resyncSubTitle(), m_resync);
    layout->addWidget(m_resyncRow);
    layout->addWidget(buildCheckSetting(texts.enableChecksumToCompareFiles(),
                                        texts.checkForFileChangesWithSizeAndChecksumIfAvailable(), m_checkSum));
    m_forceSyncRow = buildCheckSetting(texts.forceSync(), texts.forceSyncSubTitle(), m_forceSync);
    layout->addWidget(m_forceSyncRow);
    layout->addSpacing(25);
    layout->addWidget(buildSectionTitle(texts.errorControl()));
    layout->addWidget(buildNumberSetting(texts.advancedSettings4Title(), texts.advancedSettings4Subtitle(), m_retries));
    auto* restore = new QPushButton(texts.restoreDefault());
    restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
    // it. Turning that off keeps Enter in a field from resetting the settings.
    restore->setAutoDefault(false);
    connect(restore, &QPushButton::clicked, this, &JobDialog::restoreDefaultSettings);
    layout->addWidget(restore, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return page;
}

// Puts the four numbers back to their starting texts and clears the checksum box, which is also
// how buildAdvancedSettings leaves them. The two rows that depend on the sync direction are not
// touched.
void JobDialog::restoreDefaultSettings()
{
    m_transfers->setText(kDefaultTransfers);
    m_multiThreadStreams->setText(kDefaultMultiThreadStreams);
    m_checkers->setText(kDefaultCheckers);
    m_retries->setText(kDefaultRetries);
    m_checkSum->setChecked(false);
}


// ---------------------------------------------------------------------------------------
// Filter step

QWidget* JobDialog::buildCheckboxRow(QCheckBox* box, QLineEdit* field, const QString& suffix)
{
    field->setFixedWidth(50);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // The field has no label beyond the box beside it, so it borrows the box's text as its
    // accessible name.
    field->setAccessibleName(box->text());
    // The limit applies only while its box is ticked: until then its field takes no typing.
    field->setEnabled(box->isChecked());
    // toggled also fires when code changes the box, so ticking it from a program enables the field
    // just as a click does.
    connect(box, &QCheckBox::toggled, field, &QWidget::setEnabled);
    auto* row = hbox({box, field});
    if (!suffix.isEmpty()) {
        auto* unit = new QLabel(suffix);
        // hbox puts the box at index 0, the field at 1 and a stretch at 2. Inserting at 2 pushes
        // the stretch back, so the unit stands right beside the field and not at the far edge.
        static_cast<QHBoxLayout*>(row->layout())->insertWidget(2, unit);
    }
    return row;
}

QWidget* JobDialog::buildFilterSettings()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 12, 4);
    layout->setSpacing(8);
    // The box and field are taken as references to pointers, so the lambda fills the members
    // themselves. A name such as "maxSize" yields the object names "maxSizeEnabled" and
    // "maxSizeField".
    auto pair = [](const QString& text, const QString& name, QCheckBox*& box, QLineEdit*& field) {
        box = new QCheckBox(text);
        box->setObjectName(name + QStringLiteral("Enabled"));
        field = new QLineEdit;
        field->setObjectName(name + QStringLiteral("Field"));
    };
    pair(texts.dontSyncFilesOver(), QStringLiteral("maxSize"), m_maxSizeEnabled, m_maxSize);
    pair(texts.dontSyncFilesOlderThanThis(), QStringLiteral("maxAge"), m_maxAgeEnabled, m_maxAge);
    pair(texts.dontSyncFolderOverThisDepth(), QStringLiteral("maxDepth"), m_maxDepthEnabled, m_maxDepth);
    layout->addWidget(buildCheckboxRow(m_maxSizeEnabled, m_maxSize, QStringLiteral("MB")));
    layout->addWidget(buildCheckboxRow(m_maxAgeEnabled, m_maxAge));
    auto* sample = noteLabel(texts.dontSyncFilesOlderThanThisSample());
    // The left margin indents the sample under the age row it explains.
    sample->setContentsMargins(40, 0, 0, 0);
    layout->addWidget(sample);
    layout->addWidget(buildCheckboxRow(m_maxDepthEnabled, m_maxDepth));
    layout->addSpacing(6);
    auto* exclude = new QLabel(texts.specifyWhichFilesOrFileTypesToExclude());
    exclude->setTextFormat(Qt::PlainText);
    exclude->setWordWrap(true);
    layout->addWidget(exclude);
    m_filterTree = new FilterTreeView(m_filterModel);
    m_filterTree->setFixedSize(400, 260);
    m_filterTree->setAccessibleName(texts.specifyWhichFilesOrFileTypesToExclude());
    layout->addWidget(m_filterTree);
    layout->addWidget(buildAddOthersFilterRow());
    layout->addStretch(1);
    return page;
}

// Enter in the field and the Add button lead to the same slot, so both ways of adding a pattern
// behave alike.
QWidget* JobDialog::buildAddOthersFilterRow()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_patternField = new QLineEdit;
    m_patternField->setObjectName(QStringLiteral("patternField"));
    m_patternField->setFixedWidth(320);
    m_patternField->setPlaceholderText(texts.fileNameOrFileExtension());
    m_patternField->setToolTip(texts.fileNameOrFileExtensionTooltip());
    m_patternField->setAccessibleName(texts.fileNameOrFileExtension());
    // Enter in the field adds the pattern, and nothing else: it neither goes on nor runs.
    dialogkeys::keepEnterIn(m_patternField);
    connect(m_patternField, &QLineEdit::returnPressed, this, &JobDialog::addOthersPattern);
    auto* add = new QPushButton(texts.add());
    add->setObjectName(QStringLiteral("addPatternButton"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &JobDialog::addOthersPattern);
    return hbox({m_patternField, add});
}

// Hands the text to the model as typed, then opens the branch given by othersIndex so that its
// entries are in view. The field is cleared last, since its text is read first, and it is cleared
// whatever the model did with the text.
void JobDialog::addOthersPattern()
{
    m_filterModel->addUserPattern(m_patternField->text());
    m_filterTree->expand(m_filterModel->othersIndex());
    m_patternField->clear();
}
