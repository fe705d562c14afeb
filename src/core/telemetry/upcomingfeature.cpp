/*
 * Makes loaded copies of a news row and shortens long bodies: 400 UTF-16 units stay unchanged, 401
 * become 403 with the dots.
 */
#include "telemetry/upcomingfeature.h"

namespace {
constexpr qsizetype kMaxBodyLength = 400;
}

UpcomingFeature UpcomingFeature::copyWith(const QString& newBody) const
{
    UpcomingFeature copy = *this;
    copy.body = newBody;
    copy.bodyLoaded = true;
    return copy;
}

QString UpcomingFeature::truncatedBody() const
{
    if (body.size() <= kMaxBodyLength)
        return body;
    return body.left(kMaxBodyLength) + QStringLiteral("...");
}
