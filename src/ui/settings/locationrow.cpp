/*
 * Runs one editable path row and hands each new path to the callback given at construction. Typed
 * text arrives through the debounce timer or through editingFinished, a picked path through
 * browse(), and both ways end in report(). m_lastReported holds the text last reported or loaded,
 * so editingFinished does not report it again. s_pickerOpen is shared by the rows and stops a
 * second picker from opening. setValue() brings a stored value in without calling the callback.
 */
#include "settings/locationrow.h"

#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"
#include "settings/settingsstyle.h"
#include "util/applog.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

bool LocationRow::s_pickerOpen = false;

namespace {

// open() returns at once and the event loop keeps running, so the dialog can be destroyed with its
// parent window during the wait. The guard is then null and the result is an empty text, the same
// as for a cancel.
QCoro::Task<QString> pickWithDialog(QWidget* parent, bool folder, QString startFolder)
{
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("settingsPathPicker"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setDirectory(startFolder);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    QPointer<QFileDialog> guard(dialog);
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    const int result = co_await std::move(finished);
    if (!guard)
        co_return QString();
    const QStringList chosen = result == QDialog::Accepted ? guard->selectedFiles() : QStringList();
    guard->deleteLater();
    co_return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

PathPicker LocationRow::desktopPicker()
{
    // The lambda is no coroutine itself; it only forwards to one that takes its arguments by
    // value. A pick in progress therefore does not depend on the row that holds this lambda.
    return [](QWidget* parent, bool folder, QString startFolder) {
        return pickWithDialog(parent, folder, std::move(startFolder));
    };
}

LocationRow::LocationRow(const QString& initialValue, std::optional<bool> selectFolder, PathPicker picker,
                         std::function<void(const QString&)> onChanged, Report report, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_description(settingsstyle::caption(this))
    , m_debounceTimer(new QTimer(this))
    , m_selectFolder(selectFolder)
    , m_picker(picker ? std::move(picker) : desktopPicker())
    , m_onChanged(std::move(onChanged))
    , m_report(report)
    , m_lastReported(initialValue)
{
    m_label->setTextFormat(Qt::PlainText);
    m_field->setText(initialValue);
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(500);
    connect(m_debounceTimer, &QTimer::timeout, this, [this] { this->report(m_field->text()); });
    if (m_report == Report::afterPause) {
        // textEdited fires for typing but not for setText(), so loaded and picked values never
        // start the timer. Each keystroke restarts it: edits at 0 and 300 ms give one report at
        // 800 ms.
        connect(m_field, &QLineEdit::textEdited, this, [this] { m_debounceTimer->start(); });
    } else {
        // Enter takes the folder typed; it does not close the settings.
        dialogkeys::keepEnterIn(m_field);
        // Enter and the loss of focus both fire this. After Enter has reported "/a", leaving the
        // field finds the same text in m_lastReported and does nothing.
        connect(m_field, &QLineEdit::editingFinished, this, [this] {
            if (m_field->text() != m_lastReported)
                this->report(m_field->text());
        });
    }

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(m_field, 10);
    // This tests whether a choice was given, not its value: false still gets a button, one that
    // picks a file.
    if (m_selectFolder) {
        m_browse = new QToolButton(this);
        m_browse->setObjectName(QStringLiteral("browseButton"));
        m_browse->setAutoRaise(true);
        m_browse->setIcon(QIcon(QStringLiteral(":/icons/settings/folder.svg")));
        m_browse->setIconSize(QSize(28, 28));
        m_browse->setFixedSize(40, 40);
        connect(m_browse, &QToolButton::clicked, this, [this] { QCoro::connect(browse(), this, [] {}); });
        line->addWidget(m_browse, 1);
    } else {
        line->addSpacing(40);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addLayout(line);
    layout->addWidget(m_description);
}

void LocationRow::setTexts(const QString& label, const QString& description, const QString& browseTooltip)
{
    m_label->setText(label + u':');
    m_description->setText(description);
    if (m_browse)
        m_browse->setToolTip(browseTooltip);
}

void LocationRow::setValue(const QString& value, bool force)
{
    // A stored value must not overwrite text being typed or an edit whose report is still due.
    if (!force && (m_field->hasFocus() || m_debounceTimer->isActive()))
        return;
    // A timer left running would report the forced value as if the user had typed it.
    if (force)
        m_debounceTimer->stop();
    m_lastReported = value;
    if (m_field->text() != value)
        m_field->setText(value);
}

void LocationRow::setRowEnabled(bool enabled)
{
    m_enabled = enabled;
    m_field->setEnabled(enabled);
    if (m_browse)
        m_browse->setEnabled(enabled);
}

void LocationRow::flush()
{
    if (!m_debounceTimer->isActive())
        return;
    m_debounceTimer->stop();
    report(m_field->text());
}

void LocationRow::report(const QString& text)
{
    // Set before the callback runs, so a focus loss caused by the callback does not report the
    // same text again.
    m_lastReported = text;
    if (m_onChanged)
        m_onChanged(text);
}

QCoro::Task<void> LocationRow::browse()
{
    if (!m_enabled || !m_selectFolder || s_pickerOpen)
        co_return;
    s_pickerOpen = true;
    const bool folder = *m_selectFolder;
    QString start = QDir::homePath();
    if (folder) {
        const QString typed = m_field->text().trimmed();
        if (!typed.isEmpty())
            start = typed;
        // A typed path to an existing file opens its folder: "/data/a.txt" gives "/data". A path
        // that does not exist is passed on as typed.
        const QFileInfo info(start);
        if (info.isFile()) {
            start = info.absolutePath();
            appLogInfo(QStringLiteral("Opening the folder picker in the file's folder: ") + start);
        }
    }
    QPointer<LocationRow> self(this);
    QString chosen;
    try {
        auto picking = m_picker(this, folder, start);
        chosen = co_await std::move(picking);
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("The picker failed: ") + QString::fromUtf8(e.what()));
    }
    // Cleared before the check on self: if the row was deleted meanwhile, the static flag would
    // otherwise stay set and block Browse in every row.
    s_pickerOpen = false;
    if (!self || chosen.isEmpty())
        co_return;
    m_debounceTimer->stop();
    m_field->setText(chosen);
    report(chosen);
}
