#include "settings/preferences.h"

#include <QDir>
#include <QStandardPaths>

std::unique_ptr<QSettings> Preferences::s_store;
QString Preferences::s_path;

QString Preferences::defaultFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/nimbara/nimbara.ini");
}

QString Preferences::filePath()
{
    return s_path.isEmpty() ? defaultFilePath() : s_path;
}

void Preferences::setFilePath(const QString& path)
{
    if (s_store)
        s_store->sync();
    s_store.reset();
    s_path = path;
}

QSettings& Preferences::store()
{
    if (!s_store)
        s_store = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    return *s_store;
}
