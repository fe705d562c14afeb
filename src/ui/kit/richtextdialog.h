#pragma once

#include "kit/ansiparser.h"

#include <QList>

class QDialog;
class QWidget;

// The notice dialog: styled runs (from AnsiParser) shown as one block of text, each run in
// its own colours over the theme's on-secondary base colour. The text is never read as markup.
QDialog* showRichTextDialog(QWidget* context, const QList<AnsiSpan>& spans);
