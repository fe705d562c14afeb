#pragma once

#include <QString>

// The tabs of the new-remote picker. `unknown` is used only for backends that the built-in
// provider table does not name. (`virtual_` carries a trailing underscore because
// "virtual" is a C++ keyword.)
enum class RemoteCategory {
    personal,
    business,
    s3_compatible,
    servers,
    virtual_,
    unknown,
};

namespace remotecategory {

// "personal", "business", "s3_compatible", "servers", "virtual" or "unknown".
inline QString name(RemoteCategory category)
{
    switch (category) {
    case RemoteCategory::personal: return QStringLiteral("personal");
    case RemoteCategory::business: return QStringLiteral("business");
    case RemoteCategory::s3_compatible: return QStringLiteral("s3_compatible");
    case RemoteCategory::servers: return QStringLiteral("servers");
    case RemoteCategory::virtual_: return QStringLiteral("virtual");
    case RemoteCategory::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

} // namespace remotecategory
