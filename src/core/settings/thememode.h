#pragma once

#include <QString>

#include <optional>

// Whether the window follows the desktop's brightness or forces light or dark colours.
enum class ThemeMode {
    system,
    light,
    dark,
};

namespace thememode {

// "system", "light" or "dark": the form the setting stores.
inline QString name(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("system");
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

// The mode whose name matches `text` without regard to case; none for any other text.
inline std::optional<ThemeMode> fromName(const QString& text)
{
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (text.compare(name(mode), Qt::CaseInsensitive) == 0)
            return mode;
    }
    return std::nullopt;
}

} // namespace thememode
