/*
 * Turns coloured spans into character formats in a read-only text edit and wraps that in a
 * NoticeDialog, which is opened without blocking and returned.
 */
#include "kit/richtextdialog.h"

#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "kit/noticedialog.h"

#include <QTextCursor>
#include <QTextEdit>


// The dialog deletes itself when closed, so a caller that keeps the returned pointer must guard
// it.
QDialog* showRichTextDialog(QWidget* context, const QList<AnsiSpan>& spans)
{
    const AppTheme& theme = AppTheme::current();
    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("richText"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setMinimumSize(480, 200);
    QTextCursor cursor(text->document());
    for (const AnsiSpan& span : spans) {
        QTextCharFormat format;
        format.setForeground(span.foreground.isValid() ? span.foreground : theme.onSecondary);
        // For an invalid or fully transparent background no brush is set, and the text edit's own
        // base shows through.
        if (span.background.isValid() && span.background.alpha() > 0)
            format.setBackground(span.background);
        cursor.insertText(span.text, format);  // inserted as text, never parsed as markup
    }
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* dialog = new NoticeDialog(context, l10n.notice(), text, l10n.ok());
    dialog->setObjectName(QStringLiteral("richTextDialog"));
    dialog->open();
    return dialog;
}
