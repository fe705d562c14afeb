/*
 * Wraps a content widget in a themed frame and styles it again whenever the theme notifier signals
 * a change.
 */
#include "infoviewtabframe.h"

#include "theme/apptheme.h"

#include <QVBoxLayout>

InfoViewTabFrame::InfoViewTabFrame(QWidget* content, QWidget* parent) : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side keeps the content clear of the border that applyTheme draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, &InfoViewTabFrame::applyTheme);
    applyTheme();
}

void InfoViewTabFrame::applyTheme()
{
    const AppTheme& theme = AppTheme::current();
    const QColor fill = theme.surfaceBright.isValid() ? theme.surfaceBright : theme.surface;
    setStyleSheet(QStringLiteral("InfoViewTabFrame { background: %1; border: 1px solid %2; }")
                      .arg(fill.name(), theme.divider.name()));
}
