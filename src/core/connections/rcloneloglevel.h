#pragma once

#include <QString>

#include <optional>

// The log level of the embedded rclone. The title is what rclone's --log-level option
// takes and what the setting stores.
enum class RcloneLogLevel {
    debug,
    info,
    notice,
    error,
};

namespace rcloneloglevel {

inline QString title(RcloneLogLevel level)
{
    switch (level) {
    case RcloneLogLevel::debug: return QStringLiteral("DEBUG");
    case RcloneLogLevel::info: return QStringLiteral("INFO");
    case RcloneLogLevel::notice: return QStringLiteral("NOTICE");
    case RcloneLogLevel::error: return QStringLiteral("ERROR");
    }
    return QStringLiteral("NOTICE");
}

// The level whose name matches `text` without regard to case; none for any other text.
inline std::optional<RcloneLogLevel> fromName(const QString& text)
{
    for (RcloneLogLevel level : {RcloneLogLevel::debug, RcloneLogLevel::info, RcloneLogLevel::notice, RcloneLogLevel::error}) {
        if (text.compare(title(level), Qt::CaseInsensitive) == 0)
            return level;
    }
    return std::nullopt;
}

} // namespace rcloneloglevel
