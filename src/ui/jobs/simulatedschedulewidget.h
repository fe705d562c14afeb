#pragma once

#include <QWidget>

// The caption between a schedule's fields and its preview: "Simulated", an arrow, "Schedule",
// in the surface's foreground colour.
class SimulatedScheduleWidget : public QWidget {
    Q_OBJECT
public:
    explicit SimulatedScheduleWidget(QWidget* parent = nullptr);
};
