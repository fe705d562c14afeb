/*
 * A filter on the child's resize events leads to measure(), which drops a size equal to the last
 * one queued and hands any other to the owner's callback through a zero timer.
 */
#include "kit/measurablewidget.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

MeasurableWidget::MeasurableWidget(SizeCallback onSize, RemovalCallback onRemove, QWidget* child, QWidget* parent)
    : QWidget(parent), m_onSize(std::move(onSize)), m_onRemove(std::move(onRemove)), m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    child->installEventFilter(this);
}

MeasurableWidget::~MeasurableWidget()
{
    if (m_onRemove)
        m_onRemove();
}

bool MeasurableWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child && event->type() == QEvent::Resize)
        measure();
    return QWidget::eventFilter(watched, event);
}

void MeasurableWidget::measure()
{
    const QSize size = m_child->size();
    // The comparison is with the last size queued, not delivered: a child going 100x50, 120x50,
    // 100x50 before the event loop runs produces three reports.
    if (m_lastReported && *m_lastReported == size)
        return;
    m_lastReported = size;
    // Reported after the current frame, so the owner may change layout in response.
    QPointer<MeasurableWidget> self(this);
    QTimer::singleShot(0, this, [self, size] {
        if (self && self->m_onSize)
            self->m_onSize(size);
    });
}
