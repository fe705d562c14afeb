#pragma once

#include <QAbstractButton>

// One entry of the job dialog's step list: "Step" and the number on the first line, the
// step's title below. The current step's title is bold at 15 points in the text colour;
// the others are at 14 points, in the accent colour once visited, else in a faded colour.
class StepIndicator : public QAbstractButton {
    Q_OBJECT
public:
    StepIndicator(int step, const QString& title, QWidget* parent = nullptr);

    int step() const { return m_step; }
    QString title() const { return m_title; }
    void setState(bool current, bool visited);
    bool isCurrent() const { return m_current; }
    bool isVisited() const { return m_visited; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    int m_step;
    QString m_title;
    bool m_current = false;
    bool m_visited = false;
};
