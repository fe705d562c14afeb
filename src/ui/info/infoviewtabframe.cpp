/*
 * Draws a border around one content widget and takes its colours from the current theme, at
 * construction and again at each themeChanged.
 */
#include "info/infoviewtabframe.h"

#include "kit/apptheme.h"

#include <QVBoxLayout>

InfoViewTabFrame::InfoViewTabFrame(ThemeNotifier& theme, QWidget* content, QWidget* parent) : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    // The margin keeps the content from covering the border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
    connect(&theme, &ThemeNotifier::themeChanged, this, &InfoViewTabFrame::applyTheme);
    applyTheme();
}

void InfoViewTabFrame::applyTheme()
{
    const AppTheme& theme = AppTheme::current();
    // A theme with no valid surfaceBright is filled with surface.
    const QColor fill = theme.surfaceBright.isValid() ? theme.surfaceBright : theme.surface;
    setStyleSheet(QStringLiteral("InfoViewTabFrame { background: %1; border: 1px solid %2; }")
                      .arg(fill.name(), theme.divider.name()));
}
