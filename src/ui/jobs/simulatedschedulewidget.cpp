/*
 * Builds a fixed-size column of two bold captions with an arrow between them. All the work happens
 * once, in the constructor, which reads the theme's text colour a single time and hands it to both
 * labels and the arrow.
 */
#include "jobs/simulatedschedulewidget.h"

#include "jobs/arrowpainter.h"
#include "kit/apptheme.h"

#include <QLabel>
#include <QVBoxLayout>

SimulatedScheduleWidget::SimulatedScheduleWidget(QWidget* parent)
    : QWidget(parent)
{
    const QColor foreground = AppTheme::current().onSurface;
    // The label starts without a parent; adding it to the layout below makes this widget its
    // owner.
    auto word = [&](const QString& text) {
        auto* label = new QLabel(text);
        QFont font = label->font();
        font.setPixelSize(16);
        font.setBold(true);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, foreground);
        label->setPalette(palette);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The arrow's widget already holds its head's 5 px above and below the stroke, which
    // stands in for the 4 px between the words and the arrow.
    layout->setSpacing(0);
    QLabel* simulated = word(QStringLiteral("Simulated"));
    simulated->setObjectName(QStringLiteral("simulatedCaption"));
    // Centring also keeps the label at its own width instead of stretching it across the column.
    layout->addWidget(simulated, 0, Qt::AlignHCenter);
    auto* arrow = new ArrowPainter(foreground, QSize(120, 2));
    arrow->setObjectName(QStringLiteral("simulatedArrow"));
    layout->addWidget(arrow, 0, Qt::AlignHCenter);
    QLabel* schedule = word(QStringLiteral("Schedule"));
    schedule->setObjectName(QStringLiteral("scheduleCaption"));
    layout->addWidget(schedule, 0, Qt::AlignHCenter);
    // Fixed both ways, so a surrounding layout keeps the widget at the size its own layout asks
    // for.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
