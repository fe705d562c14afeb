/*
 * Builds a frameless notice from coloured text spans and opens it without blocking the caller. The
 * dialog paints its own rounded background, stacks a title, a read-only text and an OK button, and
 * deletes itself on close. Colours come from the theme current at the call.
 */
#include "richtextdialog.h"

#include "l10n/applocalizations.h"
#include "theme/apptheme.h"
#include "util/dlgutil.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
class NoticeDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // The translucent window attribute leaves the window unpainted, so this fill is its whole
    // background and the corners outside the rounded path stay see-through.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, AppTheme::current().dialogBackground);
    }
};
} // namespace

QDialog* showRichTextDialog(QWidget* context, const QList<AnsiSpan>& spans)
{
    const AppTheme& theme = AppTheme::current();
    // Without a context the dialog hangs on the main page.
    QWidget* parent = context ? context->window() : mainPageContext();
    auto* dialog = new NoticeDialog(parent);
    dialog->setObjectName(QStringLiteral("richTextDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowFlag(Qt::FramelessWindowHint);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 25, 28, 25);

    auto* title = new QLabel(AppLocalizations::of().notice());
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont titleFont = title->font();
    // Scales whatever size the label already has: 10 points become 14.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, theme.onSecondary);
    title->setPalette(titlePalette);
    layout->addWidget(title);

    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("richText"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setMinimumSize(480, 200);
    QTextCursor cursor(text->document());
    for (const AnsiSpan& span : spans) {
        QTextCharFormat format;
        // A span without a valid foreground takes the theme's colour; a background is set only
        // when it would be visible, so alpha 0 counts as none.
        format.setForeground(span.foreground.isValid() ? span.foreground : theme.onSecondary);
        if (span.background.isValid() && span.background.alpha() > 0)
            format.setBackground(span.background);
        cursor.insertText(span.text, format);  // inserted as text, never parsed as markup
    }
    layout->addWidget(text, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(AppLocalizations::of().ok());
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setFlat(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    layout->addLayout(row);
    // open() returns at once and the dialog is deleted when it closes, so a caller that keeps the
    // returned pointer should hold it in a QPointer.
    dialog->open();
    return dialog;
}
