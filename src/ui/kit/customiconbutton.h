#pragma once

#include "kit/customcontainericonbutton.h"

// The icon-only form of CustomContainerIconButton, with the same hover and colour rules.
class CustomIconButton : public CustomContainerIconButton {
    Q_OBJECT
public:
    CustomIconButton(bool disabled, std::function<void()> onPressed, const QIcon& icon,
                     std::function<void(bool)> onHover, QWidget* parent = nullptr)
        : CustomContainerIconButton(disabled, std::move(onPressed), QString(), icon, std::move(onHover), true, parent)
    {
    }
};
