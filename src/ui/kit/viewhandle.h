#pragma once

#include "rclone/viewhandle.h"

#include <QPointer>
#include <QWidget>

// The handle core gets for a view: shown while the widget exists and is visible. The widget
// rides along inside so that the ui finds it again when core hands the handle back.
inline ViewHandle viewHandle(QWidget* view)
{
    QPointer<QWidget> guarded(view);
    return ViewHandle([guarded] { return guarded && guarded->isVisible(); }, guarded);
}

// The widget a handle was made for, or nullptr (gone, or a handle not made by viewHandle).
inline QWidget* viewOf(const ViewHandle& handle)
{
    if (const auto* widget = std::any_cast<QPointer<QWidget>>(&handle.token()))
        return widget->data();
    return nullptr;
}
