#pragma once

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

// Wraps one child and reports its laid-out size to the owner after the frame in which it
// changed. The removal callback runs when the wrapper is destroyed.
class MeasurableWidget : public QWidget {
    Q_OBJECT
public:
    using SizeCallback = std::function<void(QSize)>;
    using RemovalCallback = std::function<void()>;

    MeasurableWidget(SizeCallback onSize, RemovalCallback onRemove, QWidget* child, QWidget* parent = nullptr);
    ~MeasurableWidget() override;

    QWidget* child() const { return m_child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measure();

    SizeCallback m_onSize;
    RemovalCallback m_onRemove;
    QWidget* m_child;
    std::optional<QSize> m_lastReported;
};
