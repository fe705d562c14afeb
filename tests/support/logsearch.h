#pragma once

#include "util/applog.h"
#include "util/global.h"

#include <QString>
#include <QStringList>

// Whether a line of the application log contains `text`.
inline bool logContains(const QString& text)
{
    for (const LogEntry& entry : Global::logger()->entries()) {
        if (entry.message.contains(text))
            return true;
    }
    return false;
}

// Every line of the application log, one after another.
inline QString allLogText()
{
    QStringList lines;
    for (const LogEntry& entry : Global::logger()->entries())
        lines.append(entry.message);
    return lines.join(u'\n');
}
