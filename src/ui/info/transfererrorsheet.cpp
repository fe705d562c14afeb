/*
 * Builds a frameless error dialog and places it along the bottom edge of the caller's window.
 * showErrorSnackBar() is the way in, as the constructor is private: it creates the sheet, fixes
 * its width, lets the height follow from the wrapped text, moves it and opens it. The sheet
 * deletes itself once closed, by either button or otherwise, so nobody else should delete it or
 * hold a plain pointer to it beyond that.
 */
#include "info/transfererrorsheet.h"

#include "kit/apptheme.h"
#include "kit/snackbar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace std::chrono_literals;

namespace {
// The format is set to plain text before the text goes in, so an error message containing tags is
// shown literally instead of being rendered. The label has no parent yet; the layout it is added
// to hands it to the box.
QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

// The arguments come as details, file, message but are written as message, details, file. All
// three are strings, so the compiler will not notice a swap. For "d", "f", "m" the lines are
// "Message: m", "Details: d" and "File: f".
QString TransferErrorSheet::copyText(const QString& details, const QString& file, const QString& message)
{
    return QStringLiteral("Message: ") + message + QLatin1Char('\n') + QStringLiteral("Details: ") + details
           + QLatin1Char('\n') + QStringLiteral("File: ") + file + QLatin1Char('\n');
}

TransferErrorSheet::TransferErrorSheet(const QString& details, const QString& file, const QString& message,
                                       QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("transferErrorSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets the window behind show through outside the box's rounded corners, which would otherwise
    // sit in an opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    const AppTheme& theme = AppTheme::current();

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("errorSheetBox"));
    // The selector names the box because QLabel is itself a QFrame: a rule for plain QFrame would
    // put the border around every label too.
    box->setStyleSheet(QStringLiteral("QFrame#errorSheetBox { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                      " QLabel { color: %3; }")
                           .arg(theme.surface.name(), theme.error.name(), theme.onSurface.name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(readableIcon(QStringLiteral(":/icons/info_view/error_outline.svg"), theme.surface).pixmap(16, 16));
    auto* title = plainLabel(QStringLiteral("Error Details"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // A widget's own style sheet wins over its ancestors', so this colour replaces the general
    // label colour set on the box.
    title->setStyleSheet(QStringLiteral("color: %1;").arg(readableOn(theme.errorText, theme.surface).name()));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* messageLine = plainLabel(QStringLiteral("Message: ") + message);
    messageLine->setObjectName(QStringLiteral("errorSheetMessage"));
    column->addWidget(messageLine);
    auto* detailsLine = plainLabel(QStringLiteral("Details: ") + details);
    detailsLine->setObjectName(QStringLiteral("errorSheetDetails"));
    column->addWidget(detailsLine);
    auto* fileLine = plainLabel(QStringLiteral("File: ") + file);
    fileLine->setObjectName(QStringLiteral("errorSheetFile"));
    column->addWidget(fileLine);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* copy = new QPushButton(QStringLiteral("Copy error"));
    copy->setObjectName(QStringLiteral("errorSheetCopy"));
    copy->setFixedSize(110, 34);
    auto* closeButton = new QPushButton(QStringLiteral("Close"));
    closeButton->setObjectName(QStringLiteral("errorSheetClose"));
    closeButton->setFixedSize(80, 34);
    buttons->addWidget(copy);
    buttons->addWidget(closeButton);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    // Built now and captured by value, because the constructor's arguments are gone by the time
    // the button is clicked.
    const QString text = copyText(details, file, message);
    connect(copy, &QPushButton::clicked, this, [this, text] {
        QApplication::clipboard()->setText(text);
        // The parent is fetched before close(), which sets off the sheet's deletion. The notice is
        // then shown on the parent, not on the sheet that is going away.
        QWidget* context = parentWidget();
        close();
        SnackBar::showMessage(context, QStringLiteral("Error text copied"), 1s);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

TransferErrorSheet* TransferErrorSheet::showErrorSnackBar(QWidget* context, const QString& details,
                                                          const QString& file, const QString& message)
{
    // The context may be any widget inside the window. Without one the sheet has no parent and is
    // opened without being sized or placed here.
    QWidget* window = context ? context->window() : nullptr;
    auto* sheet = new TransferErrorSheet(details, file, message, window);
    if (window) {
        const int width = qMin(window->width(), 640);
        // The width must be fixed before adjustSize(), since the height of wrapped labels depends
        // on it, and the height is needed for the move. In a window of 1000 by 700 the sheet is
        // 640 wide and starts 180 px in; if it comes out 200 high, its top lies at 500.
        sheet->setFixedWidth(width);
        sheet->adjustSize();
        const QPoint bottom = window->mapToGlobal(QPoint((window->width() - width) / 2, window->height()));
        sheet->move(bottom.x(), bottom.y() - sheet->height());
    }
    // open() returns at once instead of waiting for the dialog to finish, so the caller gets the
    // sheet while it is still showing.
    sheet->open();
    return sheet;
}
