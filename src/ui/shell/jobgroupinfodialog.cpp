/*
 * Builds the read-only dialog that shows one stored job group and, when there are some, the files
 * it transferred. The entry point derives a content width from the parent window and hands it down
 * to the details column and from there to the table, so both are sized from the same number. Rows
 * and cells get their text from the two public formatters, which also settle how zero, negative
 * and missing values look. Without a group, a short not-found text takes the column's place.
 */
#include "shell/jobgroupinfodialog.h"

#include "l10n/applocalizations.h"
#include "jobs/jobgrouptype.h"
#include "kit/apptheme.h"
#include "util/capitalizefirst.h"
#include "kit/dlgutil.h"
#include "kit/customdialog.h"
#include "kit/windowfit.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

const QString kNotAvailable = QStringLiteral("N/A");
constexpr int kItemsTableHeight = 300;
// Bounds of the content width in pixels; the upper one also serves as the window width when there
// is no parent to measure.
constexpr int kMinWidth = 400;
constexpr int kMaxWidth = 650;

QLabel* plain(const QString& text)
{
    auto* label = new QLabel(text);
    // QLabel guesses the format by default, so a path or name containing something like "<b>"
    // could be rendered as markup. Plain text shows it literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// "<label>: " in bold, then the value.
QWidget* infoRow(const QString& objectName, const QString& label, const QString& value, bool valueInRed = false)
{
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    auto* caption = plain(label + QStringLiteral(": "));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* text = plain(value);
    text->setObjectName(QStringLiteral("value"));
    // Long paths wrap within the row and can be selected for copying; the caption stays aligned
    // with their first line.
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (valueInRed)
        text->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(caption, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

// Writes the pair in rclone's notation: remote "gdrive" and path "docs/a" give "gdrive:docs/a".
// The colon is added whatever the two parts hold.
QString joinRemotePath(const DbField<QString>& remote, const DbField<QString>& path)
{
    return remote.value() + QStringLiteral(":") + path.value();
}

// An unset type gives "N/A", which is different from a stored text that matches no kind.
QString jobTypeText(const DbJobGroupInfo& group)
{
    if (!group.jobGroupType.hasValue())
        return kNotAvailable;
    // A text that names no kind shows the label of `none`.
    return capitalizeFirst(jobgrouptype::label(jobgrouptype::fromLabel(group.jobGroupType.value())));
}

// Fills a table with one row per item, in the order of the list. The height is fixed, so a long
// list scrolls inside the table instead of stretching the dialog.
QTableWidget* itemsTable(const QList<DbTransferredItem>& items, int width)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* table = new QTableWidget(int(items.size()), 4);
    table->setObjectName(QStringLiteral("transferredItemsTable"));
    table->setHorizontalHeaderLabels({l10n.name(), l10n.size(), l10n.startedAt(), l10n.completedAt()});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setTextElideMode(Qt::ElideRight);
    table->setWordWrap(false);
    table->setFixedHeight(kItemsTableHeight);
    // Relative widths 3, 1, 2, 2.
    const std::array<int, 4> weights{3, 1, 2, 2};
    // The weights add up to 8. A width of 650 leaves 626, which integer division splits into 234,
    // 78, 156 and 156. The minimum of 200 matters only for widths below 224.
    const int usable = std::max(width - 24, 200);
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, usable * weights[size_t(column)] / 8);
    // The last column takes up what the rounding and the 24 pixel margin left over.
    table->horizontalHeader()->setStretchLastSection(true);

    for (int row = 0; row < items.size(); ++row) {
        const DbTransferredItem& item = items.at(row);
        const QString name = item.name.hasValue() && !item.name.value().isEmpty() ? item.name.value() : kNotAvailable;
        const QString error = item.error.value();
        auto* nameCell = new QTableWidgetItem(name);
        // The cell is elided when the column is too narrow, so the tooltip carries the full name.
        // For a failed item it adds the error on a second line, and the name turns red.
        QString tooltip = name;
        if (!error.isEmpty()) {
            nameCell->setForeground(QColor(Qt::red));
            tooltip += QStringLiteral("\nError: ") + error;
        }
        nameCell->setToolTip(tooltip);
        table->setItem(row, 0, nameCell);
        // A missing size counts as 0 and reads "0 B", while missing times read "N/A".
        table->setItem(row, 1, new QTableWidgetItem(JobGroupInfoDialog::formatBytes(item.size.valueOr(0))));
        table->setItem(row, 2, new QTableWidgetItem(JobGroupInfoDialog::formatDateTime(item.startedAtAsDateTime())));
        table->setItem(row, 3, new QTableWidgetItem(JobGroupInfoDialog::formatDateTime(item.completedAtAsDateTime())));
    }
    return table;
}

// Stacks the heading, the fact rows and, if there are items, the table. Absent counts are shown as
// 0; an absent group ID, type, start time or transfer time is shown as "N/A".
QWidget* detailsColumn(const DbJobGroupInfo& group, const std::optional<QList<DbTransferredItem>>& items, int width)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("jobGroupDetails"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = plain(l10n.jobGroupInformation());
    heading->setObjectName(QStringLiteral("jobGroupInformationHeading"));
    QFont headingFont = heading->font();
    // Scaled from the label's own font, so the heading keeps its proportion to the application's
    // text size.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, AppTheme::current().primary);
    heading->setPalette(headingPalette);
    layout->addWidget(heading);
    layout->addSpacing(10);

    const qint64 errors = group.errors.valueOr(0);
    layout->addWidget(infoRow(QStringLiteral("jobGroupID"), l10n.jobGroupID(),
                              group.jobGroupIdString.hasValue() ? group.jobGroupIdString.value() : kNotAvailable));
    layout->addWidget(infoRow(QStringLiteral("jobType"), l10n.jobType(), jobTypeText(group)));
    layout->addWidget(infoRow(QStringLiteral("source"), l10n.source(), joinRemotePath(group.srcRemote, group.srcPath)));
    layout->addWidget(
        infoRow(QStringLiteral("destination"), l10n.destination(), joinRemotePath(group.dstRemote, group.dstPath)));
    layout->addWidget(infoRow(QStringLiteral("startTime"), l10n.startTime(),
                              JobGroupInfoDialog::formatDateTime(group.startTimeAsDateTime())));
    layout->addWidget(infoRow(QStringLiteral("totalSize"), l10n.totalSize(),
                              JobGroupInfoDialog::formatBytes(group.totalBytes.valueOr(0))));
    layout->addWidget(infoRow(QStringLiteral("filesTransferred"), l10n.filesTransferred(),
                              QString::number(group.transfers.valueOr(0)) + QStringLiteral(" / ") +
                                  QString::number(group.totalTransfers.valueOr(0))));
    // Seconds with two decimals: 12.3456 reads "12.35s".
    layout->addWidget(infoRow(QStringLiteral("transferTime"), l10n.transferTime(),
                              group.transferTime.hasValue()
                                  ? QString::number(group.transferTime.value(), 'f', 2) + QStringLiteral("s")
                                  : kNotAvailable));
    // Red only from one error upwards, so a missing count shows as an ordinary 0.
    layout->addWidget(infoRow(QStringLiteral("errors"), l10n.errors(), QString::number(errors), errors > 0));

    // No list and an empty list are treated alike: heading and table are both left out.
    if (items && !items->isEmpty()) {
        layout->addSpacing(20);
        auto* itemsHeading = plain(l10n.transferredItems() + QStringLiteral(" (") + QString::number(items->size()) +
                                   QStringLiteral(")"));
        itemsHeading->setObjectName(QStringLiteral("transferredItemsHeading"));
        QFont bold = itemsHeading->font();
        bold.setBold(true);
        itemsHeading->setFont(bold);
        layout->addWidget(itemsHeading);
        layout->addSpacing(10);
        layout->addWidget(itemsTable(*items, width));
    }
    // Takes any spare height, which keeps the rows together at the top.
    layout->addStretch(1);
    return column;
}

QWidget* dialogTitle(const QString& text)
{
    auto* title = plain(text);
    QFont font(QStringLiteral("RobotoMono"));
    // The hint lets Qt choose another monospaced font where RobotoMono is not installed.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    return title;
}

} // namespace

// Opens the dialog over the window of `context`, or over the active window when that is null, and
// returns it. Without `groupInfo` only the not-found text appears and `transferredItems` is
// ignored.
QDialog* JobGroupInfoDialog::showDialog(QWidget* context, const std::optional<DbJobGroupInfo>& groupInfo,
                                        const std::optional<QList<DbTransferredItem>>& transferredItems)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* close = new QPushButton(l10n.close());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);

    CustomDialog* dialog = nullptr;
    if (!groupInfo) {
        dialog = new CustomDialog(dialogTitle(l10n.jobDetails()), plain(l10n.jobGroupInformationNotFound()), {close}, 25,
                                  parent);
    } else {
        const int windowWidth = parent ? parent->width() : kMaxWidth;
        // Seventy percent of the window, kept within the bounds: 800 gives 560, 1200 would give
        // 840 and is cut to 650, and 500 would give 350 and is raised to 400.
        const int width = std::clamp(int(std::lround(windowWidth * 0.7)), kMinWidth, kMaxWidth);
        // The column asks for its width and its whole height; the dialog's fit bounds both by
        // the screen, and the column scrolls inside where the screen is smaller.
        QWidget* column = windowfit::preferring(detailsColumn(*groupInfo, transferredItems, width), QSize(width, 0));
        dialog = new CustomDialog(dialogTitle(l10n.jobDetails()), column, {close}, 25, parent);
    }
    dialog->setObjectName(QStringLiteral("jobGroupInfoDialog"));
    // Connected after the branch because both variants share the one close button.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dlgutil::openDismissible(dialog);
    return dialog;
}

// Scales by powers of 1024 and prints two decimals, even for plain bytes: 500 reads "500.00 B" and
// 1536 reads "1.50 KB". Zero is answered first because its logarithm is not finite.
QString JobGroupInfoDialog::formatBytes(qint64 count)
{
    if (count == 0)
        return QStringLiteral("0 B");
    // Formats the magnitude and puts the sign in front. The smallest qint64 has no positive
    // counterpart, so the largest value stands in; the difference of one byte vanishes in the
    // result, "-8388608.00 TB".
    if (count < 0)
        return QStringLiteral("-") + formatBytes(count == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -count);
    static const std::array<const char*, 5> units{"B", "KB", "MB", "GB", "TB"};
    const double value = double(count);
    // The whole part of the base-1024 logarithm picks the unit: for 1536 it is about 1.06, so
    // index 1, KB.
    int index = int(std::floor(std::log(value) / std::log(1024.0)));
    // Sizes beyond the last unit stay in TB, so 2048 TB reads "2048.00 TB" instead of indexing
    // past the array.
    index = std::clamp(index, 0, int(units.size()) - 1);
    return QString::number(value / std::pow(1024.0, index), 'f', 2) + QStringLiteral(" ") +
           QString::fromLatin1(units[size_t(index)]);
}

// Gives the date in the default locale's short form followed by a 24-hour time with seconds. An
// absent or invalid time gives "N/A".
QString JobGroupInfoDialog::formatDateTime(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid())
        return kNotAvailable;
    // A local time is shown as it is; any other kind is converted to UTC and shown without naming
    // the zone.
    QDateTime shown = *time;
    if (shown.timeSpec() != Qt::LocalTime)
        shown = shown.toUTC();
    const QLocale locale;
    // Only the run of y's is replaced, so the locale's order and separators stay: "M/d/yy" becomes
    // "M/d/yyyy", and 5 March 2024 reads "3/5/2024".
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    // Always a four-digit year.
    if (!pattern.contains(QStringLiteral("yyyy")))
        pattern.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return locale.toString(shown.date(), pattern) + QStringLiteral(" ") + shown.time().toString(QStringLiteral("HH:mm:ss"));
}
