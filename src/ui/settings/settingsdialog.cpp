/*
 * Builds the settings window and keeps one category view alive at a time. A tab change goes
 * through onTabChanged() to showCategory(), which flushes and deletes the old view before it
 * creates the next one in the same area. m_previousIndex remembers the tab being left, so that
 * leaving Embedded Rclone with a restart pending can start askAboutPendingRestart(). That question
 * outlasts the tab change, and its answer restarts rclone, restores the settings or switches the
 * tab back. Closing the dialog flushes the current view as well.
 */
#include "settings/settingsdialog.h"

#include "kit/apptheme.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "settings/embeddedrclone.h"
#include "settings/interface.h"
#include "settings/settingsactions.h"
#include "settings/settingscommon.h"
#include "settings/settingsstyle.h"
#include "settings/settingscontroller.h"
#include "settings/settingsgeneraltab.h"
#include "settings/settingsnetworkmisctab.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>

namespace {

// The size follows the application font: 10 pt becomes 16 pt. Plain text keeps markup characters
// in a translation from being read as rich text. The constructor casts the title widget back to
// QLabel, so this must go on returning one.
QLabel* makeHeadline()
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("dialogTitle"));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The filled, rounded area that holds the category shown.
class CategoryArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The theme is read at each paint, so a switch of dark mode shows with the next repaint
        // and no colour has to be stored.
        const AppTheme theme = AppTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.surfaceContainer);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

SettingsDialog* SettingsDialog::showDialog(QWidget* context, AppContext& appContext)
{
    // Without a context the active window becomes the parent, which may be null; the dialog then
    // has no parent.
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new SettingsDialog(appContext, parent);
    // The dialog deletes itself on closing, so the pointer returned here is valid only until then.
    // open() does not wait for that moment.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

SettingsDialog::SettingsDialog(AppContext& context, QWidget* parent)
    : CustomDialog(makeHeadline(), new QWidget, {new CustomFilledButton(QString(), {}, true)}, 16, parent)
    , m_context(context)
    , m_actions(context.settingsActions())
    , m_title(static_cast<QLabel*>(titleWidget()))
    , m_tabs(new QTabBar(content()))
    , m_area(new CategoryArea(content()))
    , m_areaLayout(new QVBoxLayout(m_area))
    , m_picker(LocationRow::desktopPicker())
{
    setObjectName(QStringLiteral("settingsDialog"));
    // 800 by 700 where the screen has room, else the room it has (each tab scrolls).
    setFixedSize(windowfit::fittedSize(QSize(800, 700), parent));
    // The Close button is the only action; it closes at once.
    m_close = findChildren<CustomFilledButton*>().value(0);
    m_close->setObjectName(QStringLiteral("settingsCloseButton"));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);

    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    // The selected tab is marked by a filled box, in the theme shown (dark mode is switched
    // here, with the dialog open).
    followTheme(context.theme(), m_tabs, [tabs = m_tabs] {
        const AppTheme theme = AppTheme::current();
        tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 6px 14px; margin-right: 4px; border: none; "
                                           "border-radius: 6px; background: transparent; }"
                                           "QTabBar::tab:selected { background: %1; color: %2; }")
                                .arg(theme.accent().name(), theme.isDark() ? QStringLiteral("black") : QStringLiteral("white")));
    });
    // The tabs are added in the order of the Category values 0 to 3, because the index of a tab is
    // used directly as its category. Their titles stay empty until retranslateUi() sets them.
    for (int index = 0; index < 4; ++index)
        m_tabs->addTab(QString());
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_tabs);
    layout->addWidget(m_area, 1);

    retranslate::bind(context.core().localization(), this, [this] { retranslateUi(); });
    showCategory(0);
    // Connected last, because adding the first tab already makes it current and emits
    // currentChanged(0). With an earlier connection the General view would be built twice.
    connect(m_tabs, &QTabBar::currentChanged, this, &SettingsDialog::onTabChanged);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::retranslateUi()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_title->setText(texts.settings());
    // A tab title shows "&" only doubled (a single one marks a shortcut key).
    auto tabTitle = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
    m_tabs->setTabText(general, tabTitle(texts.general()));
    m_tabs->setTabText(interfacesAndNotifications, tabTitle(texts.interfacesAndNotifications()));
    m_tabs->setTabText(embeddedRclone, tabTitle(texts.embeddedRclone()));
    m_tabs->setTabText(networkAndMisc, tabTitle(texts.networkAndMisc()));
    m_close->setText(texts.close());
    m_close->updateGeometry();
}

// QDialog's accept() and reject() both end in done(), so this one override covers both ways of
// closing.
void SettingsDialog::done(int result)
{
    // Edits still waiting for their pause are written before the dialog goes.
    if (m_category)
        m_category->flushEdits();
    CustomDialog::done(result);
}

void SettingsDialog::onTabChanged(int index)
{
    // Read before showCategory(), which overwrites m_previousIndex. Going from Embedded Rclone to
    // General gives previous 2 and index 0.
    const int previous = m_previousIndex;
    showCategory(index);
    // This check comes after showCategory(), whose flush has by then written the last edits of the
    // tab being left, so they count towards a pending restart. Going back to the tab gives index 2
    // and asks nothing.
    if (previous == embeddedRclone && index != embeddedRclone && m_actions.common().rcloneRestartPending())
        QCoro::connect(askAboutPendingRestart(), this, [] {});
}

void SettingsDialog::showCategory(int index)
{
    // The flush has to come before the delete, since a waiting edit would be lost with its view.
    // The delete is immediate, so the old view has left the layout before the new one is added,
    // and the QPointer becomes null by itself.
    if (m_category) {
        m_category->flushEdits();
        delete m_category.data();
    }
    SettingsCategory* category = nullptr;
    switch (index) {
    case general: category = new SettingsGeneralTab(m_context, m_actions, m_area); break;
    // Interface is put in a scroll area inside a plain SettingsCategory, and that wrapper becomes
    // m_category. currentCategory() therefore returns the wrapper here, and its flushEdits() does
    // nothing, which suits controls that write at once.
    case interfacesAndNotifications: {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("interfaceScroll"));
        scroll->setWidget(new Interface(m_context));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        category = new SettingsCategory(m_area);
        auto* wrap = new QVBoxLayout(category);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->addWidget(scroll);
        break;
    }
    case embeddedRclone: category = new EmbeddedRclone(m_context, m_actions, m_picker, m_area); break;
    // This branch serves networkAndMisc and would also take an index outside the enum, so category
    // is never null below.
    default: category = new SettingsNetworkMiscTab(m_context, m_area); break;
    }
    category->setObjectName(QStringLiteral("settingsCategory%1").arg(index));
    m_areaLayout->addWidget(category);
    category->show();
    m_category = category;
    m_previousIndex = index;
}

QCoro::Task<void> SettingsDialog::askAboutPendingRestart()
{
    QPointer<SettingsDialog> self(this);
    // These references are taken before the wait, because the dialog and its members may be gone
    // when the answer comes.
    SettingsActions& actions = m_actions;
    SettingsController& settings = m_context.core().settings();
    enum class Answer { restart, discard, goBack };
    // The answer starts as goBack, so a question closed without pressing a button counts as going
    // back. The shared pointer lets the button callbacks and this coroutine own the value
    // together.
    auto answer = std::make_shared<Answer>(Answer::goBack);
    const AppLocalizations& texts = AppLocalizations::of();
    auto asking = showChoiceDialog(
        texts.unsavedChangesToRcloneSettings(), texts.unsavedChangesToRcloneSettingsMessage(),
        {ButtonAction{texts.restartRcloneNow(), [answer] { *answer = Answer::restart; closeTopDialog(true); }, true},
         ButtonAction{texts.discardChanges(), [answer] { *answer = Answer::discard; closeTopDialog(true); }},
         ButtonAction{texts.goBack(), [answer] { *answer = Answer::goBack; closeTopDialog(false); }}});
    co_await std::move(asking);
    switch (*answer) {
    case Answer::restart:
        // The restart runs on its own; a success takes the new baseline, a failure keeps the
        // banner for the next visit.
        runDetached(actions.restartRclone(settings.state()), QStringLiteral("Restarting the embedded rclone"));
        break;
    case Answer::discard:
        actions.common().restoreSettingsForRclone();
        actions.common().clearBaseline();
        break;
    case Answer::goBack:
        if (self) {
            // The tab switch waits for the next turn of the event loop, so it runs after this
            // coroutine has ended. It passes through onTabChanged() and builds a new Embedded
            // Rclone view. The dialog may close before that, hence the second check.
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->m_tabs->setCurrentIndex(embeddedRclone);
            });
        }
        break;
    }
}
