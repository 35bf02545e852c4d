#include "platform/registry.h"

#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtCore/QStandardPaths>

namespace HVX::PlatformLayer {

namespace {
    QMutex directoryMutex;
    QString &directoryOverride()
    {
        static QString dir;
        return dir;
    }

    const QString defaultValueKey = QStringLiteral("@");

    QString encodeName(const QString &name)
    {
        QString out = name;
        out.replace(QLatin1Char('%'), QLatin1String("%25"));
        out.replace(QLatin1Char('/'), QLatin1String("%2F"));
        if (out == defaultValueKey) {
            out = QStringLiteral("%40");
        }
        return out;
    }

    QString decodeName(const QString &name)
    {
        if (name == defaultValueKey) {
            return QString();
        }
        QString out = name;
        out.replace(QLatin1String("%40"), QLatin1String("@"));
        out.replace(QLatin1String("%2F"), QLatin1String("/"), Qt::CaseInsensitive);
        out.replace(QLatin1String("%25"), QLatin1String("%"));
        return out;
    }

    QStringList decodeNames(const QStringList &names)
    {
        QStringList out;
        for (const auto &name : names) {
            out.append(decodeName(name));
        }
        return out;
    }

    QString groupOf(const QString &key)
    {
        QStringList parts;
        const auto names = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        for (const auto &part : names) {
            parts.append(encodeName(part));
        }
        return parts.join(QLatin1Char('/'));
    }

    QString valueKey(const QString &name)
    {
        return name.isEmpty() ? defaultValueKey : encodeName(name);
    }

    std::unique_ptr<QSettings> open(Registry::Hive hive, const QString &key)
    {
        auto settings = std::make_unique<QSettings>(Registry::hiveFilePath(hive), QSettings::IniFormat);
        const QString group = groupOf(key);
        if (!group.isEmpty()) {
            settings->beginGroup(group);
        }
        return settings;
    }

    QString hiveName(Registry::Hive hive)
    {
        switch (hive) {
        case Registry::Hive::CurrentUser:
            return QStringLiteral("HKEY_CURRENT_USER");
        case Registry::Hive::LocalMachine:
            return QStringLiteral("HKEY_LOCAL_MACHINE");
        case Registry::Hive::ClassesRoot:
            return QStringLiteral("HKEY_CLASSES_ROOT");
        }
        Q_UNREACHABLE();
    }
}

QString Registry::directory()
{
    QMutexLocker lock(&directoryMutex);
    if (!directoryOverride().isEmpty()) {
        return directoryOverride();
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/veltaro-registry");
}

void Registry::setDirectory(const QString &directory)
{
    QMutexLocker lock(&directoryMutex);
    directoryOverride() = directory;
}

QString Registry::hiveFilePath(Hive hive)
{
    return directory() + QLatin1Char('/') + hiveName(hive) + QStringLiteral(".ini");
}

bool Registry::hasValue(Hive hive, const QString &key, const QString &name)
{
    return open(hive, key)->childKeys().contains(valueKey(name));
}

QVariant Registry::value(Hive hive, const QString &key, const QString &name, const QVariant &defaultValue)
{
    return open(hive, key)->value(valueKey(name), defaultValue);
}

bool Registry::setValue(Hive hive, const QString &key, const QString &name, const QVariant &value)
{
    QDir().mkpath(directory());
    auto settings = open(hive, key);
    settings->setValue(valueKey(name), value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool Registry::removeValue(Hive hive, const QString &key, const QString &name)
{
    auto settings = open(hive, key);
    if (!settings->childKeys().contains(valueKey(name))) {
        return true;
    }
    settings->remove(valueKey(name));
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool Registry::keyExists(Hive hive, const QString &key)
{
    if (groupOf(key).isEmpty()) {
        return true; // the hive's root
    }
    return !open(hive, key)->allKeys().isEmpty();
}

bool Registry::removeKey(Hive hive, const QString &key)
{
    const QString group = groupOf(key);
    if (group.isEmpty()) {
        return false; // a hive itself cannot be removed
    }
    QSettings settings(hiveFilePath(hive), QSettings::IniFormat);
    settings.remove(group);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QStringList Registry::childKeys(Hive hive, const QString &key)
{
    return decodeNames(open(hive, key)->childGroups());
}

QStringList Registry::valueNames(Hive hive, const QString &key)
{
    return decodeNames(open(hive, key)->childKeys());
}

std::unique_ptr<QSettings> Registry::settings(Hive hive, const QString &key)
{
    return open(hive, key);
}

}
