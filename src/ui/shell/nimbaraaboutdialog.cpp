/*
 * Builds the About window and its two further pages, and passes their web links to the URL opener.
 * The three show methods each build a dialog, arrange for a click outside to close it, open it
 * without blocking and return it. A further page is made in a fixed order: beginPage creates the
 * frame and the column, the builder adds its widgets, and finishPage adds the Close button and
 * measures the whole. The click handlers hold their own copy of the NimbaraAboutDialog object, so
 * the usage collector it points to has to outlive the open dialogs.
 */
#include "shell/nimbaraaboutdialog.h"

#include "kit/apptheme.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/linkbutton.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMainWidth = 450;
constexpr int kRcloneWidth = 700;
constexpr int kToolkitWidth = 600;

const QString kToolkitName = QStringLiteral("Qt");

const QString kRcloneCopyright = QStringLiteral("Copyright (C) 2012-2019 by Nick Craig-Wood");
const QString kMitLicense = QStringLiteral(
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated "
    "documentation files (the \"Software\"), to deal in the Software without restriction, including without "
    "limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the "
    "Software, and to permit persons to whom the Software is furnished to do so, subject to the following "
    "conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial portions "
    "of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED "
    "TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL "
    "THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF "
    "CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER "
    "DEALINGS IN THE SOFTWARE.");

// A frameless dialog on a rounded, outlined surface.
class RoundedDialog : public QDialog {
public:
    // The colours are taken once, at construction, so an open dialog keeps the ones it was built
    // with.
    RoundedDialog(QWidget* parent, QColor background, QColor border, qreal radius)
        : QDialog(parent), m_background(background), m_border(border), m_radius(radius)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        // Lets what lies behind the dialog show outside the rounded corners; an opaque window
        // would fill them out to a square.
        setAttribute(Qt::WA_TranslucentBackground);
        // Closing deletes the dialog, so a caller that keeps the pointer returned by a show method
        // needs a QPointer or must drop it then.
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A one-pixel pen is centred on its path, so the path is inset by half a pixel to keep the
        // outline inside the widget: at a width of 450 it runs from 0.5 to 449.5 and the stroke
        // covers 0 to 450.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.fillPath(path, m_background);
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(path);
    }

private:
    QColor m_background;
    QColor m_border;
    qreal m_radius;
};

// The main dialog's footer: the primary colour with rounded lower corners.
class Footer : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 0, -1, -1);
        // The main dialog's radius of 10 less the layout margin of 1 around the footer, so the
        // lower corners follow the dialog's outline. A change to either number calls for a change
        // here.
        const qreal r = 9;
        QPainterPath path;
        path.moveTo(box.topLeft());
        path.lineTo(box.topRight());
        path.lineTo(box.right(), box.bottom() - r);
        // The box's corner is the control point: the curve starts 9 pixels above it and ends 9
        // pixels to its left.
        path.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
        path.lineTo(box.left() + r, box.bottom());
        path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
        path.closeSubpath();
        // The theme is read at each paint, unlike in RoundedDialog, whose colours are passed in.
        painter.fillPath(path, AppTheme::current().primary);
    }
};

// Keeps the alpha channel, in the #AARRGGBB form that Qt style sheets accept: the light theme's
// notice grey becomes #ff616161.
QString colourName(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

// The grey of the notice.
QColor noticeGrey(bool dark)
{
    return dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x61, 0x61, 0x61);
}

// Plain text keeps characters such as < from being read as markup. With word wrap on, the label's
// height depends on its width, which is why the dialogs are measured through heightForWidth. The
// default `colour` is an invalid QColor and leaves the label in the colour it inherits.
QLabel* textLabel(const QString& text, int pixelSize, const QColor& colour = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    if (colour.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(colour)));
    return label;
}

// A link that takes the keyboard focus, in the theme's link colour unless given `colour` (a
// link on a coloured band).
LinkButton* linkButton(const QString& name, const QString& text, int pixelSize, std::function<void()> onPressed,
                       const QColor& colour = {})
{
    auto* link = new LinkButton(text);
    link->setObjectName(name);
    link->setColour(colour);
    QFont font = link->font();
    font.setPixelSize(pixelSize);
    link->setFont(font);
    // The link is also the connection's context, so the handler and everything it captured are
    // released together with the link.
    QObject::connect(link, &QPushButton::clicked, link, [onPressed = std::move(onPressed)] { onPressed(); });
    return link;
}

// Rich text of plain parts and one link (in the theme's link colour), in `pixelSize`.
QLabel* textWithLink(const QString& name, const QString& before, const QString& linkText, const QString& after,
                     int pixelSize, std::function<void()> onLink)
{
    // Each part is escaped before it goes into the markup, so an address such as a?x=1&y=2 shows
    // as written. The href is a fixed word: the handler ignores it and calls `onLink`, which knows
    // the real target.
    auto* label = new QLabel(before.toHtmlEscaped() + QStringLiteral("<a href=\"link\">") + linkText.toHtmlEscaped() +
                             QStringLiteral("</a>") + after.toHtmlEscaped());
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open links itself. Turning this on would
    // bypass `onLink`, and with it launchURL and the usage events.
    label->setOpenExternalLinks(false);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QObject::connect(label, &QLabel::linkActivated, label, [onLink = std::move(onLink)](const QString&) { onLink(); });
    return label;
}

QLabel* titleBand(const QString& text)
{
    auto* title = new QLabel(text);
    title->setObjectName(QStringLiteral("aboutTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 10px; color: black;"
                                        " font-weight: bold; font-size: 20px; }")
                             .arg(colourName(AppTheme::current().secondary)));
    return title;
}

// The body of a further page, scrolling as the window's content, no taller than the window it
// opens over.
void fillPage(QDialog* dialog, QWidget* body, int width)
{
    QScrollArea* scroll = windowfit::scrolling(body);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(scroll);
    dialog->setFixedWidth(width);
    // The layout's margins of 4 on both sides take 8 pixels, so a page 700 wide leaves its body
    // 692.
    body->setFixedWidth(width - 8);
    int available = 700;
    if (QWidget* over = dialog->parentWidget())
        available = over->window()->height();
    if (const QScreen* screen = dialog->screen())
        available = qMax(available, screen->availableGeometry().height() - 80);
    // heightForWidth gives -1 when the layout's height does not depend on its width, and the size
    // hint then stands in. The column has to be complete by now, since widgets added later would
    // not be counted.
    const int wanted = body->heightForWidth(width - 8) > 0 ? body->heightForWidth(width - 8) : body->sizeHint().height();
    // The smaller of content and space wins: with 700 available, a body of 500 gets 500, while one
    // of 900 gets 692 and scrolls.
    scroll->setMinimumHeight(qMin(wanted, available - 8));
}

// A further page: its frame, its column and its title band; `finishPage` closes it with its
// Close button at the right.
struct Page {
    QDialog* dialog = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
};

// The body has no parent until finishPage puts it into the dialog, so a page that was begun has to
// be finished, or its body leaks.
Page beginPage(QWidget* parent, const QString& objectName, const QString& title)
{
    const AppTheme theme = AppTheme::current();
    Page page;
    page.dialog = new RoundedDialog(parent, theme.surface, theme.secondary, 10);
    page.dialog->setObjectName(objectName);
    page.body = new QWidget;
    page.column = new QVBoxLayout(page.body);
    page.column->setContentsMargins(20, 20, 20, 20);
    page.column->setSpacing(0);
    page.column->addWidget(titleBand(title));
    page.column->addSpacing(15);
    return page;
}

QDialog* finishPage(const Page& page, const QString& closeName, int width)
{
    page.column->addSpacing(15);
    // The pointer is copied out because the handler runs long after `page`, a local of the
    // builder, is gone.
    QDialog* dialog = page.dialog;
    auto* close = new CustomFilledButton(QStringLiteral("Close"), [dialog] { dialog->accept(); });
    close->setObjectName(closeName);
    page.column->addWidget(close, 0, Qt::AlignRight);
    fillPage(dialog, page.body, width);
    return dialog;
}

// open() returns at once, so the show methods hand back a dialog that is still on screen; its end
// is reported by the dialog's signals and not by a return value.
void openDialog(QDialog* dialog)
{
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
}

} // namespace

// The collector is not owned: the pointer is shared by each copy of this object, while the
// version, the addresses and the opener are copied along.
NimbaraAboutDialog::NimbaraAboutDialog(UsageDataCollector& usage, QString version, WebAddresses addresses,
                                       std::function<bool(const QUrl&)> openUrl)
    : m_usage(&usage), m_version(std::move(version)), m_addresses(std::move(addresses)), m_openUrl(std::move(openUrl))
{
}

// The dialog belongs to the top-level window of `context`, so passing a small widget inside the
// window is enough. With a null `context` it opens without a parent.
QDialog* NimbaraAboutDialog::showAboutDialog(QWidget* context) const
{
    QDialog* dialog = _buildMainAboutDialog(context ? context->window() : nullptr);
    openDialog(dialog);
    return dialog;
}

QDialog* NimbaraAboutDialog::showAboutRcloneDialog(QWidget* parent) const
{
    QDialog* dialog = _buildAboutRcloneDialog(parent);
    openDialog(dialog);
    return dialog;
}

QDialog* NimbaraAboutDialog::showAboutToolkitDialog(QWidget* parent) const
{
    QDialog* dialog = _buildAboutToolkitDialog(parent);
    openDialog(dialog);
    return dialog;
}

// The links that leave the application come through here, with the address as text; the two that
// lead to the further pages do not.
bool NimbaraAboutDialog::launchURL(const QString& url) const
{
    return openWebAddress(m_openUrl, url);
}

// The logging runs as a detached task, so a click handler gets no result from it and goes on to
// open its address.
void NimbaraAboutDialog::logEvent(const QString& event) const
{
    runDetached(m_usage->logEvent(event), QStringLiteral("Logging the usage event ") + event);
}

// The sizes follow from `height`: at 30 the icon is 30 square, the gap 30 / 4 = 7 and the font 30
// * 2 / 3 = 20 pixels, so the name starts at 37. The font never goes below 8 pixels, however small
// the banner.
QPixmap NimbaraAboutDialog::banner(int height, bool dark)
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(qMax(8, height * 2 / 3));
    const QString name = QStringLiteral("Nimbara");
    const int gap = height / 4;
    const int textWidth = QFontMetrics(font).horizontalAdvance(name);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Sized in device pixels; setting the ratio afterwards lets the painting below use logical
    // ones. At a ratio of 2, a banner 30 high gets a pixmap 60 high. The two spare pixels of width
    // appear again in the text's rectangle, so both have to change together.
    QPixmap pixmap(QSize(height + gap + textWidth + 2, height) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QIcon(QStringLiteral(":/icons/nimbara.svg")).paint(&painter, QRect(0, 0, height, height));
    painter.setFont(font);
    painter.setPen(dark ? QColor(0xF5, 0xF5, 0xF5) : QColor(0x21, 0x21, 0x21));
    painter.drawText(QRect(height + gap, 0, textWidth + 2, height), Qt::AlignLeft | Qt::AlignVCenter, name);
    return pixmap;
}

// Stacks a scrolling body on a footer that lies outside the scroll area, so the licence
// agreement's link and the Close button stay in place when the body scrolls. It sets up its own
// frame without beginPage, and therefore also does its own measuring.
QDialog* NimbaraAboutDialog::_buildMainAboutDialog(QWidget* parent) const
{
    const AppTheme theme = AppTheme::current();
    const bool dark = theme.isDark();
    const QColor grey = noticeGrey(dark);
    auto* dialog = new RoundedDialog(parent, theme.surface, theme.secondary, 10);
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    dialog->setFixedWidth(kMainWidth);
    // Capturing `this` in the handlers would dangle if the caller's object were a temporary, as
    // the dialog stays open after this method returns.
    const NimbaraAboutDialog self = *this;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The bottom margin is zero because the spacing between the scroll area and the footer
    // supplies the gap.
    column->setContentsMargins(20, 15, 20, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* bannerLabel = new QLabel;
    bannerLabel->setObjectName(QStringLiteral("aboutBanner"));
    bannerLabel->setPixmap(banner(30, dark));
    header->addWidget(bannerLabel, 0, Qt::AlignBottom);
    header->addSpacing(10);
    auto* version = textLabel(QStringLiteral("Version ") + m_version, 12);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // Undoes the wrapping set by textLabel, which could break the version over two lines in this
    // row.
    version->setWordWrap(false);
    header->addWidget(version, 0, Qt::AlignBottom);
    header->addStretch(1);
    auto* closeIcon = new QToolButton;
    closeIcon->setObjectName(QStringLiteral("aboutCloseIcon"));
    closeIcon->setAutoRaise(true);
    closeIcon->setIcon(QIcon(QStringLiteral(":/icons/window/close.svg")));
    closeIcon->setIconSize(QSize(20, 20));
    // The button shows an icon and no text, so screen readers depend on this name.
    closeIcon->setAccessibleName(AppLocalizations::of().close());
    closeIcon->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 4px; }")
                                 .arg(colourName(dark ? theme.surfaceBright : QColor(0x75, 0x75, 0x75))));
    QObject::connect(closeIcon, &QToolButton::clicked, dialog, &QDialog::reject);
    header->addWidget(closeIcon, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addSpacing(10);
    auto* notice = textLabel(QStringLiteral("Copyright © 2026 The Nimbara developers. All rights reserved.\n"
                                            "The icons and images of Nimbara are its own drawings."),
                             11, grey);
    notice->setObjectName(QStringLiteral("aboutNotice"));
    column->addWidget(notice);

    column->addSpacing(10);
    // With the main dialog as its parent, the further page opens over it and is destroyed with it.
    // The bare pointer stays valid for as long as the link can be clicked, since the link sits
    // inside that dialog.
    column->addWidget(linkButton(QStringLiteral("aboutRcloneLink"), QStringLiteral("About Rclone"), 12,
                                 [self, dialog] { self.showAboutRcloneDialog(dialog); }),
                      0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addWidget(linkButton(QStringLiteral("aboutToolkitLink"), QStringLiteral("About ") + kToolkitName, 12,
                                 [self, dialog] { self.showAboutToolkitDialog(dialog); }),
                      0, Qt::AlignLeft);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the scroll area and the body transparent, so that the surface painted by RoundedDialog
    // shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(body);
    // The dialog's width of 450 less the layout's margin of 1 on each side, which gives 448. The
    // measuring below has to use the same width, or the wrapped notice would be given the wrong
    // height.
    body->setFixedWidth(kMainWidth - 2);
    // With the body's full height as the minimum, the scroll area asks for enough room to show
    // everything without scrolling.
    scroll->setMinimumHeight(body->heightForWidth(kMainWidth - 2) > 0 ? body->heightForWidth(kMainWidth - 2)
                                                                        : body->sizeHint().height());

    auto* footer = new Footer;
    footer->setObjectName(QStringLiteral("aboutFooter"));
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(20, 10, 20, 20);
    footerColumn->setSpacing(0);
    // The colour is chosen against the theme's primary colour, because that is what Footer paints
    // behind this link.
    auto* eula = linkButton(QStringLiteral("eulaLink"), QStringLiteral("End User License Agreement"), 12,
                            [self] { self.launchURL(self.m_addresses.endUserLicenseAgreement); },
                            readableOn(theme.onPrimary, theme.primary));
    footerColumn->addWidget(eula, 0, Qt::AlignRight);
    footerColumn->addSpacing(20);
    auto* close = new CustomFilledButton(AppLocalizations::of().close(), [dialog] { dialog->accept(); });
    close->setObjectName(QStringLiteral("aboutCloseButton"));
    footerColumn->addWidget(close, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(dialog);
    // One pixel stays free on each side so that the children do not cover the outline the dialog
    // paints.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(scroll);
    layout->addSpacing(15);
    layout->addWidget(footer);
    return dialog;
}

QDialog* NimbaraAboutDialog::_buildAboutRcloneDialog(QWidget* parent) const
{
    const bool dark = AppTheme::current().isDark();
    const NimbaraAboutDialog self = *this;
    const Page page = beginPage(parent, QStringLiteral("aboutRcloneDialog"), QStringLiteral("About Rclone"));
    QVBoxLayout* column = page.column;
    column->addWidget(textWithLink(QStringLiteral("rcloneHomePageLink"),
                                   QStringLiteral("Nimbara uses the rclone executable of this system's rclone package, "
                                                  "which is not distributed with Nimbara. Its versions are listed on "
                                                  "the "),
                                   QStringLiteral("rclone home page"), QStringLiteral("."), 16,
                                   [self] { self.launchURL(self.m_addresses.rcloneDownloads); }));
    column->addSpacing(20);
    // The newline at the end adds an empty line to the label, on top of the space before the
    // licence box.
    column->addWidget(textLabel(QStringLiteral("Rclone is licensed under the MIT License:\n"), 16));

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rcloneLicenseBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector is the object name set above, so the two have to change together or the box
    // loses its background. Without it, the rule would also apply to the labels inside the box.
    box->setStyleSheet(QStringLiteral("#rcloneLicenseBox { background: %1; border-radius: 10px; }")
                           .arg(colourName(dark ? QColor(0x42, 0x42, 0x42) : QColor(Qt::white))));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(10, 10, 10, 10);
    boxColumn->setSpacing(0);
    // The address serves as both the link's text and its target, so what is shown is what opens.
    boxColumn->addWidget(textWithLink(QStringLiteral("rcloneAuthorLink"), kRcloneCopyright + QLatin1Char(' '),
                                      self.m_addresses.rcloneAuthor, QString(), 16,
                                      [self] { self.launchURL(self.m_addresses.rcloneAuthor); }));
    boxColumn->addWidget(textLabel(QStringLiteral("\n") + kMitLicense, 16));
    column->addWidget(box);
    return finishPage(page, QStringLiteral("aboutRcloneCloseButton"), kRcloneWidth);
}

QDialog* NimbaraAboutDialog::_buildAboutToolkitDialog(QWidget* parent) const
{
    const NimbaraAboutDialog self = *this;
    const Page page = beginPage(parent, QStringLiteral("aboutToolkitDialog"), QStringLiteral("About ") + kToolkitName);
    QVBoxLayout* column = page.column;
    // qVersion() gives the version of the Qt library loaded at run time, not the one compiled
    // against, which is what the words "installed on this system" need. The two-argument arg()
    // fills both places in one pass, so text put in for %1 is not searched for %2.
    column->addWidget(textWithLink(
        QStringLiteral("toolkitDocsLink"),
        QStringLiteral("This framework is used without changes, as the %1 %2 libraries installed on this system; its "
                       "documentation is on the development page (")
            .arg(kToolkitName, QString::fromLatin1(qVersion())),
        m_addresses.toolkitDocumentation, QStringLiteral(")."), 16, [self] {
            // Logged before the address is opened, so the event counts the click whether or not
            // the page then opens.
            self.logEvent(QStringLiteral("click_view_quillo_docs"));
            self.launchURL(self.m_addresses.toolkitDocumentation);
        }));
    column->addSpacing(20);
    column->addWidget(linkButton(QStringLiteral("viewLicensesLink"), QStringLiteral("View Licenses"), 16,
                                 [self] {
                                     self.logEvent(QStringLiteral("click_view_licenses"));
                                     self.launchURL(self.m_addresses.toolkitLicenses);
                                 }),
                      0, Qt::AlignLeft);
    // Has to come after the last widget is added, because it measures the column as it stands.
    return finishPage(page, QStringLiteral("aboutToolkitCloseButton"), kToolkitWidth);
}
