/*
 * Shows a call log as a table, or a short message while the log is empty. The log's change signal
 * calls refresh, which hands the entries to the model and picks the page. A theme change calls
 * rebuildTable, which makes a new table; the model is made once and is shared by each table in
 * turn.
 */
#include "info/infoviewlogtab.h"

#include "info/apicalllogmodel.h"

#include "rclone/apicalllognotifier.h"
#include "shell/appcontext.h"
#include "kit/apptheme.h"
#include "kit/retranslate.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {
// Opens the summary and details cells as read-only text the user can select and copy.
class SelectableTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor is there only for selecting and copying, hence read-only.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setReadOnly(true);
        editor->setFrame(false);
        return editor;
    }
    // Does nothing, so closing the editor leaves the model untouched.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override { }
};
} // namespace

InfoViewLogTab::InfoViewLogTab(AppContext& context, QWidget* parent) : InfoViewLogTab(context, new QWidget, parent) { }

// The content widget is needed both by the base class and as m_content, so the public constructor
// creates it and delegates here.
InfoViewLogTab::InfoViewLogTab(AppContext& context, QWidget* content, QWidget* parent)
    : InfoViewTabFrame(context.theme(), content, parent), m_callLog(context.core().callLog()), m_content(content)
{
    setObjectName(QStringLiteral("infoViewLogTab"));
    m_stack = new QStackedLayout(content);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("logsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAutoFillBackground(true);
    m_stack->addWidget(m_empty);
    // The model has to exist before rebuildTable, which sets it on the table and fills it through
    // refresh.
    m_model = new ApiCallLogModel(this);
    rebuildTable();
    connect(&m_callLog, &StateNotifierBase::changed, this, &InfoViewLogTab::refresh);
    connect(&context.theme(), &ThemeNotifier::themeChanged, this, &InfoViewLogTab::rebuildTable);
    retranslate::bind(context.core().localization(), this, [this] {
        m_empty->setText(AppLocalizations::of().noLogs());
        // The summaries are texts of the language too.
        refresh();
    });
}

void InfoViewLogTab::rebuildTable()
{
    const AppTheme& theme = AppTheme::current();
    m_empty->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                               .arg(theme.surface.name(), theme.onSurface.name()));
    // Null on the first call, from the constructor.
    if (m_table) {
        m_stack->removeWidget(m_table);
        m_table->deleteLater();
    }
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("logTable"));
    m_table->setModel(m_model);
    // A view does not own its delegate; the table as parent makes the delegate go with it.
    m_table->setItemDelegate(new SelectableTextDelegate(m_table));
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(32);
    QHeaderView* header = m_table->horizontalHeader();
    header->setFixedHeight(32);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < ApiCallLogModel::Details; ++column)
        m_table->setColumnWidth(column, ApiCallLogModel::columnWidth(column));
    header->setStretchLastSection(true);
    // Unsorted until the user sorts by time; the other columns do not sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the current indicator, so the indicator had to be cleared
    // before this.
    m_table->setSortingEnabled(true);
    // Clearing the indicator emits this signal again with section -1; the test for section >= 0
    // ends the recursion there.
    connect(header, &QHeaderView::sortIndicatorChanged, m_table, [header](int section, Qt::SortOrder) {
        if (section != ApiCallLogModel::Time && section >= 0)
            header->setSortIndicator(-1, Qt::AscendingOrder);
    });
    m_stack->addWidget(m_table);
    refresh();
}

void InfoViewLogTab::refresh()
{
    const QList<APICallLog>& entries = m_callLog.state();
    m_model->setEntries(entries);
    m_stack->setCurrentWidget(entries.isEmpty() ? static_cast<QWidget*>(m_empty) : m_table);
}
