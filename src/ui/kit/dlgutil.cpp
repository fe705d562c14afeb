#include "kit/dlgutil.h"

#include "settings/settingscontroller.h"
#include "l10n/applocalizations.h"
#include "rclone/apicalllog.h"
#include "kit/apptheme.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/signalwait.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dialogkeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>


namespace {

QList<QPointer<QDialog>> s_dialogs;  // opened by these functions, topmost last
QPointer<QDialog> s_loadingDialog;
bool s_networkErrorOpen = false;
bool s_tooManyOpenFilesOpen = false;
QString s_websiteBaseUrl;

// A window of the application's that the user sees as one: shown, and neither the busy dialog,
// a popup, a tip, nor a window that the window manager does not manage (the tray's icon, which
// lives inside the tray host: a box over it would open in the screen's corner).
bool isShownWindow(const QWidget* window)
{
    return window && window->isVisible() && window != s_loadingDialog && window->windowType() != Qt::Popup &&
           window->windowType() != Qt::ToolTip && !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

// Whether `window` is `ancestor` or a window opened over it.
bool isOver(const QWidget* window, const QWidget* ancestor)
{
    for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == ancestor)
            return true;
    }
    return false;
}

// The window a new dialog belongs to. With a context: the context's window, as the caller
// chose. Without one: the topmost modal dialog open over the active window (else over the first
// shown main window), where the user is. A dialog opened beside that modal dialog, as a second
// child of the same window, would leave it blocked but able to take the focus from the window
// system, which then hands the keyboard on to their common parent: blocked too, so every key is
// lost (dialogkeys takes it back, but the dialog also belongs in front of the one in use).
// Neither the busy dialog nor a window that has just been closed (the active window until the
// window system says otherwise) is ever the parent: a dialog would close or vanish with it.
QWidget* parentFor(QWidget* context)
{
    QWidget* base = context ? context->window() : QApplication::activeWindow();
    while (base && !isShownWindow(base))
        base = base->parentWidget() ? base->parentWidget()->window() : nullptr;
    if (context && base)
        return base;
    if (!base) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (isShownWindow(window) && !qobject_cast<QDialog*>(window)) {
                base = window;
                break;
            }
        }
    }
    QWidget* modal = QApplication::activeModalWidget();
    while (modal && !isShownWindow(modal))
        modal = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    if (modal && (!base || isOver(modal, base)))
        return modal;
    return base;
}

// Tracks a dialog on the stack and removes it when it is gone.
void track(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    s_dialogs.append(dialog);
    QObject::connect(dialog, &QObject::destroyed, [] {
        s_dialogs.removeIf([](const QPointer<QDialog>& d) { return d.isNull(); });
    });
}

// A click anywhere outside the dialog closes it (as rejected), for the dialogs that allow it.
// Outside is judged by the window the press reaches, not by the place of the click: the place
// the application last knew of a window it has just shown may lag behind where the window
// manager has put it, and a click inside would then count as outside.
class CloseOnOutsideClick : public QObject {
public:
    explicit CloseOnOutsideClick(QDialog* dialog) : QObject(dialog), m_dialog(dialog)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || !m_dialog->isVisible())
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        // A popup (a menu, a list of choices) takes its own presses, and closes on one outside it.
        if (window->windowType() == Qt::Popup || QApplication::activePopupWidget() || isOver(window, m_dialog))
            return false;
        m_dialog->reject();
        return true;
    }

private:
    QDialog* m_dialog;
};

QLabel* plainLabel(const QString& text, bool wrap = true)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setObjectName(QStringLiteral("dialogMessage"));
    return label;
}

// The titled frame: square corners, a white title strip with the application icon and title.
class TitledDialog : public QDialog {
public:
    TitledDialog(const QString& title, const QString& message, bool closeButton, QWidget* parent)
        : QDialog(parent)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setModal(true);
        setMinimumWidth(420);
        setMaximumWidth(640);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 18);
        layout->setSpacing(14);

        auto* strip = new QWidget;
        strip->setObjectName(QStringLiteral("titleStrip"));
        strip->setAutoFillBackground(true);
        QPalette stripPalette = strip->palette();
        stripPalette.setColor(QPalette::Window, Qt::white);
        stripPalette.setColor(QPalette::WindowText, Qt::black);
        strip->setPalette(stripPalette);
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(14, 8, 8, 8);
        auto* icon = new QLabel;
        icon->setPixmap(QIcon(QStringLiteral(":/icons/nimbara.svg")).pixmap(20, 20));
        stripLayout->addWidget(icon);
        auto* titleLabel = plainLabel(title, false);
        titleLabel->setObjectName(QStringLiteral("dialogTitle"));
        QFont bold = titleLabel->font();
        bold.setWeight(QFont::DemiBold);
        titleLabel->setFont(bold);
        titleLabel->setPalette(stripPalette);  // dark text on the white strip in both themes
        stripLayout->addWidget(titleLabel, 1);
        if (closeButton) {
            auto* close = new QToolButton;
            close->setObjectName(QStringLiteral("dialogCloseButton"));
            close->setText(QStringLiteral("✕"));
            close->setAutoRaise(true);
            QObject::connect(close, &QToolButton::clicked, this, [this] { reject(); });
            stripLayout->addWidget(close);
        }
        layout->addWidget(strip);

        auto* body = plainLabel(message);
        body->setContentsMargins(20, 0, 20, 0);
        layout->addWidget(body);
        m_buttons = new QHBoxLayout;
        m_buttons->setContentsMargins(20, 0, 20, 0);
        m_buttons->addStretch(1);
        layout->addLayout(m_buttons);
    }

    void addButton(QWidget* button) { m_buttons->addWidget(button); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::current().dialogBackground);
        painter.setPen(AppTheme::current().divider);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QHBoxLayout* m_buttons;
};

// The busy dialog: only hideLoadingDialog closes it, never Escape.
class LoadingDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

void openTracked(QDialog* dialog)
{
    track(dialog);
    dialog->open();
}

} // namespace

void showMessageDialog(const QString& title, const QString& message)
{
    auto* dialog = new TitledDialog(title, message, false, parentFor(nullptr));
    dialog->setObjectName(QStringLiteral("messageDialog"));
    auto* ok = new CustomFilledButton(AppLocalizations::of().ok(), [dialog] { dialog->accept(); });
    ok->setObjectName(QStringLiteral("okButton"));
    dialog->addButton(ok);
    dialogkeys::setConfirmButton(dialog, ok);
    openTracked(dialog);
}

QCoro::Task<bool> showChoiceDialog(QString title, QString message, QList<ButtonAction> actions, bool showCloseButton)
{
    auto* dialog = new TitledDialog(title, message, showCloseButton, parentFor(nullptr));
    dialog->setObjectName(QStringLiteral("choiceDialog"));
    dialog->setProperty("choiceResult", false);
    auto result = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, [dialog, result](int code) {
        *result = code == QDialog::Accepted && dialog->property("choiceResult").toBool();
    });
    for (const ButtonAction& action : actions) {
        auto* button = new CustomFilledButton(action.label, action.onPressed);
        button->setObjectName(QStringLiteral("choiceButton"));
        dialog->addButton(button);
        if (action.confirms || actions.size() == 1)
            dialogkeys::setConfirmButton(dialog, button);
    }
    openTracked(dialog);
    auto closed = dlgutil::untilFinished(dialog);
    co_await std::move(closed);
    co_return bool(*result);
}

void closeTopDialog(std::optional<bool> value)
{
    for (qsizetype i = s_dialogs.size() - 1; i >= 0; --i) {
        QDialog* dialog = s_dialogs.at(i);
        if (!dialog || dialog == s_loadingDialog || !dialog->isVisible())
            continue;
        dialog->setProperty("choiceResult", value.value_or(false));
        if (value)
            dialog->accept();
        else
            dialog->reject();
        return;
    }
}

void showAlertDialog(const QString& buttonText, const QString& message, QWidget* context, const QString& title,
                     std::function<void()> onPressedCallback)
{
    auto* content = plainLabel(message);
    auto* button = new QPushButton(buttonText);
    button->setObjectName(QStringLiteral("alertButton"));
    button->setFlat(true);
    auto* dialog = new CustomDialog(title, content, {button}, 25, parentFor(context));
    dialog->setObjectName(QStringLiteral("alertDialog"));
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, onPressedCallback] {
        if (onPressedCallback)
            onPressedCallback();
        dialog->accept();
    });
    dialogkeys::setConfirmButton(dialog, button);
    new CloseOnOutsideClick(dialog);
    openTracked(dialog);
}

void showLoadingDialog(const QString& text)
{
    if (s_loadingDialog) {
        if (auto* label = s_loadingDialog->findChild<QLabel*>(QStringLiteral("loadingText"))) {
            label->setText(text);
            label->setVisible(!text.isEmpty());
        }
        return;
    }
    auto* dialog = new LoadingDialog(parentFor(nullptr));
    dialog->setObjectName(QStringLiteral("loadingDialog"));
    dialog->setWindowFlag(Qt::FramelessWindowHint);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);  // busy indicator
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("loadingText"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setVisible(!text.isEmpty());
    layout->addWidget(label, 0, Qt::AlignCenter);
    s_loadingDialog = dialog;
    openTracked(dialog);
}

void hideLoadingDialog()
{
    if (s_loadingDialog)
        s_loadingDialog->done(QDialog::Accepted);
    s_loadingDialog = nullptr;
}

void showNetworkErrorDialog(SettingsController& settings, QWidget* context, const QString& message, const QString& title)
{
    if (!settings.state().showNetworkErrorDialog || s_networkErrorOpen)
        return;
    s_networkErrorOpen = true;
    const AppLocalizations& l10n = AppLocalizations::of();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(plainLabel(message));
    auto* check = new QCheckBox(l10n.dontShowMsgAgain());
    check->setObjectName(QStringLiteral("dontShowAgain"));
    column->addWidget(check);
    auto* ok = new QPushButton(l10n.ok());
    ok->setObjectName(QStringLiteral("okButton"));
    auto* dialog = new CustomDialog(title, content, {ok}, 25, parentFor(context));
    dialog->setObjectName(QStringLiteral("networkErrorDialog"));
    dialog->setMaximumWidth(640);
    QPointer<SettingsController> guardedSettings(&settings);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, check, guardedSettings] {
        if (check->isChecked() && guardedSettings)
            guardedSettings->updateShowNetworkErrorDialog(false);
        dialog->accept();
    });
    dialogkeys::setConfirmButton(dialog, ok);
    QObject::connect(dialog, &QDialog::finished, [] { s_networkErrorOpen = false; });
    QObject::connect(dialog, &QObject::destroyed, [] { s_networkErrorOpen = false; });
    new CloseOnOutsideClick(dialog);
    openTracked(dialog);
}

QCoro::Task<void> showTooManyOpenFilesDialog(QWidget* context)
{
    if (!context || s_tooManyOpenFilesOpen)
        co_return;
    s_tooManyOpenFilesOpen = true;

    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* warning = new QLabel(QStringLiteral("⚠"));
    QFont big = warning->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    warning->setFont(big);
    // The warning's orange, as dark (or light) as it must be to read on the dialog.
    const QColor orange = readableOn(QColor(0xFF, 0x98, 0x00), AppTheme::current().dialogBackground);
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(orange.name()));
    auto* titleText = new QLabel(QStringLiteral("Too many open files"));
    titleText->setFont(big);
    titleRow->addWidget(warning);
    titleRow->addWidget(titleText, 1);

    const QString path = QStringLiteral("/support/howto/FAQ/increase-file-handle-limit-on-macos/");
    auto* text = new QLabel;
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setText(QStringLiteral("Nimbara couldn't continue because your system's file handle limit was reached."
                                 "<br><br>You can fix this by increasing the macOS file handle limit.<br><br>"
                                 "<a href=\"guide\" style=\"font-weight:bold;\">🔧 View Setup Guide</a>"));
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    text->setOpenExternalLinks(false);
    QObject::connect(text, &QLabel::linkActivated, text, [path] {
        const QUrl url(s_websiteBaseUrl + path);
        if (s_websiteBaseUrl.isEmpty() || !url.isValid() || !QDesktopServices::openUrl(url))
            appLogWarning(QStringLiteral("Could not launch ") + s_websiteBaseUrl + path);
    });
    auto* scroll = new QScrollArea;
    scroll->setWidget(text);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(420, 140);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* dialog = new CustomDialog(title, scroll, {ok}, 25, context->window());
    dialog->setObjectName(QStringLiteral("tooManyOpenFilesDialog"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialogkeys::setConfirmButton(dialog, ok);
    QObject::connect(dialog, &QDialog::finished, [] { s_tooManyOpenFilesOpen = false; });
    QObject::connect(dialog, &QObject::destroyed, [] { s_tooManyOpenFilesOpen = false; });
    openTracked(dialog);
    auto closed = dlgutil::untilFinished(dialog);
    co_await std::move(closed);
}

void showFeatureComingSoonDialog(QWidget*)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    runDetached(showChoiceDialog(l10n.featureComing(), l10n.featureComingDescription(),
                                 {ButtonAction{l10n.ok(), [] { closeTopDialog(); }}}),
                QStringLiteral("The feature-coming dialog"));
}

namespace dlgutil {

QCoro::Task<int> untilFinished(QDialog* dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    auto result = std::make_shared<int>(QDialog::Rejected);
    // A zero-length timer started by whichever comes first wakes the waiter, so that it goes on
    // from the event loop and not from inside the dialog's signal or destructor.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QTimer* wake = timer.get();
    QObject::connect(dialog, &QDialog::finished, wake, [wake, result](int code) {
        *result = code;
        wake->start(0);
    });
    QObject::connect(dialog, &QObject::destroyed, wake, [wake] { wake->start(0); });
    auto fired = signalwait::next(wake, &QTimer::timeout);
    co_await std::move(fired);
    co_return *result;
}

void closeOnOutsideClick(QDialog* dialog)
{
    new CloseOnOutsideClick(dialog);
}

void setWebsiteBaseUrl(const QString& url)
{
    s_websiteBaseUrl = url;
}

void openDismissible(QDialog* dialog)
{
    new CloseOnOutsideClick(dialog);
    openTracked(dialog);
}

QList<QDialog*> openDialogs()
{
    QList<QDialog*> result;
    for (const auto& dialog : s_dialogs) {
        if (dialog && dialog->isVisible())
            result.append(dialog);
    }
    return result;
}

bool isNetworkErrorDialogOpen()
{
    return s_networkErrorOpen;
}

bool isTooManyOpenFilesDialogOpen()
{
    return s_tooManyOpenFilesOpen;
}

} // namespace dlgutil
