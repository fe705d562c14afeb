#pragma once

// A window's position and size as saved per display configuration.
struct WindowPositionAndSize {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WindowPositionAndSize&) const = default;
};
