/*
 * Stores registry-like hives in one INI file each, through QSettings. Keys and value names are
 * encoded into QSettings paths by `groupOf` and `valueKey`, and names read back are decoded. Reads
 * open the hive's file at the key's group, while `setValue`, `removeValue` and `removeKey` all go
 * through `apply`, which writes a file only when its contents would change. The directory override
 * is shared by all threads under a mutex.
 */
#include "platform/registry.h"

#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <atomic>

namespace HVX::PlatformLayer {

namespace {
    QMutex directoryMutex;
    // Call with `directoryMutex` held, also while using the returned reference.
    QString &directoryOverride()
    {
        static QString dir;
        return dir;
    }

    const QString defaultValueKey = QStringLiteral("@");

    QString encodeName(const QString &name)
    {
        QString out = name;
        // Percent signs go first; otherwise the "%" of a fresh "%2F" would be escaped again.
        out.replace(QLatin1Char('%'), QLatin1String("%25"));
        out.replace(QLatin1Char('/'), QLatin1String("%2F"));
        // A value really named "@" must not collide with the key of the unnamed value.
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
        // Has to come last: a name "%2F" is stored as "%252F", and decoding "%25" earlier would
        // turn it into "/".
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

    // Backslashes separate keys and a slash is part of a name, so "Software\A/B" becomes
    // "Software/A%2FB". Leading, trailing and doubled backslashes are dropped; a key without any
    // names gives an empty group, the hive's root.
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

    // A hive's values by their keys in the file.
    using Contents = QMap<QString, QVariant>;

    std::atomic<qint64> fileWriteCount{0};

    // The full path of a value from the top of the file, for `apply`, which opens no group. It is
    // never empty, as the unnamed value still has its "@".
    QString settingsKey(const QString &key, const QString &name)
    {
        const QString group = groupOf(key);
        return group.isEmpty() ? valueKey(name) : group + QLatin1Char('/') + valueKey(name);
    }

    Contents contentsOf(const QSettings &settings)
    {
        Contents out;
        const QStringList keys = settings.allKeys();
        for (const auto &key : keys) {
            out.insert(key, settings.value(key));
        }
        return out;
    }

    // As QSettings::remove does: the key and everything below it.
    void removeFrom(Contents &contents, const QString &key)
    {
        contents.remove(key);
        const QString prefix = key + QLatin1Char('/');
        // The map is sorted, so everything below the key is one run starting at the prefix. The
        // slash in the prefix spares neighbours: removing "a/b" takes "a/b/c" but not "a/bc".
        for (auto it = contents.lowerBound(prefix); it != contents.end() && it.key().startsWith(prefix);) {
            it = contents.erase(it);
        }
    }

    bool isKeptAsText(const QVariant &value)
    {
        switch (value.userType()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return true;
        default:
            return false;
        }
    }

    // The file keeps numbers and flags as their text, and reads them back as text. Values it may keep apart
    // count as different: at worst that is one write too many.
    bool keptAlike(const QVariant &a, const QVariant &b)
    {
        // An int 5 and a stored text "5" differ in type but match as text, so setting 5 again
        // causes no write. Types outside `isKeptAsText` match only a value of their own type.
        if (a.userType() == b.userType()) {
            return a == b;
        }
        return isKeptAsText(a) && isKeptAsText(b) && a.toString() == b.toString();
    }

    bool sameContents(const Contents &a, const Contents &b)
    {
        // Both maps iterate in key order, so comparing pair by pair is enough. The size test comes
        // first because `std::equal` gets no end for the second range.
        return a.size() == b.size() && std::equal(a.keyValueBegin(), a.keyValueEnd(), b.keyValueBegin(), [](const auto &x, const auto &y) {
            return x.first == y.first && keptAlike(x.second, y.second);
        });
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

// An empty directory brings the default location back.
void Registry::setDirectory(const QString &directory)
{
    QMutexLocker lock(&directoryMutex);
    directoryOverride() = directory;
}

QString Registry::hiveFilePath(Hive hive)
{
    return directory() + QLatin1Char('/') + hiveName(hive) + QStringLiteral(".ini");
}

// `childKeys` lists only values directly in the key, so a subkey of that name does not count.
bool Registry::hasValue(Hive hive, const QString &key, const QString &name)
{
    return open(hive, key)->childKeys().contains(valueKey(name));
}

// Numbers and flags may come back as text once they have been through the file, so callers should
// convert the variant and not rely on its type.
QVariant Registry::value(Hive hive, const QString &key, const QString &name, const QVariant &defaultValue)
{
    return open(hive, key)->value(valueKey(name), defaultValue);
}

Registry::Update Registry::Update::setValue(Hive hive, const QString &key, const QString &name, const QVariant &value)
{
    return {Kind::SetValue, hive, key, name, value};
}

Registry::Update Registry::Update::removeValue(Hive hive, const QString &key, const QString &name)
{
    return {Kind::RemoveValue, hive, key, name, {}};
}

Registry::Update Registry::Update::removeKey(Hive hive, const QString &key)
{
    return {Kind::RemoveKey, hive, key, {}, {}};
}

// Works hive by hive: first the updates are played on a copy of the contents, then, if the outcome
// differs, on the file. Order matters within a hive: removing a key and then setting a value in it
// leaves just that value. There is no rollback; a failure makes the result false, but the
// remaining updates and hives are still processed.
bool Registry::apply(const QList<Update> &updates)
{
    QList<Hive> hives;
    for (const auto &update : updates) {
        if (!hives.contains(update.hive)) {
            hives.append(update.hive);
        }
    }
    bool written = true;
    for (const Hive hive : std::as_const(hives)) {
        QSettings settings(hiveFilePath(hive), QSettings::IniFormat);
        const Contents before = contentsOf(settings);
        Contents after = before;
        // Points into `updates`, which outlives the loop.
        QList<std::pair<QString, const Update *>> changes;
        for (const auto &update : updates) {
            if (update.hive != hive) {
                continue;
            }
            const QString key = update.kind == Update::Kind::RemoveKey ? groupOf(update.key) : settingsKey(update.key, update.name);
            // Only a key removal can get here.
            if (key.isEmpty()) {
                written = false; // a hive itself cannot be removed
                continue;
            }
            if (update.kind == Update::Kind::SetValue) {
                after.insert(key, update.value);
            } else if (update.kind == Update::Kind::RemoveValue && !after.contains(key)) {
                // Gone already; the file's removal would take a key of that name below with it.
                continue;
            } else {
                removeFrom(after, key);
            }
            changes.append({key, &update});
        }
        if (sameContents(before, after)) {
            // Nothing to do, so neither the folder nor the file is created or touched.
            continue;
        }
        QDir().mkpath(directory());
        for (const auto &[key, update] : std::as_const(changes)) {
            if (update->kind == Update::Kind::SetValue) {
                settings.setValue(key, update->value);
            } else {
                settings.remove(key);
            }
        }
        settings.sync();
        // Counts attempts, including those whose status below reports an error.
        ++fileWriteCount;
        written = written && settings.status() == QSettings::NoError;
    }
    return written;
}

qint64 Registry::fileWrites()
{
    return fileWriteCount;
}

bool Registry::setValue(Hive hive, const QString &key, const QString &name, const QVariant &value)
{
    return apply({Update::setValue(hive, key, name, value)});
}

bool Registry::removeValue(Hive hive, const QString &key, const QString &name)
{
    return apply({Update::removeValue(hive, key, name)});
}

// The file holds values and no empty keys, so a key exists only while some value lies in it or
// below it. Removing the last one makes the key vanish too.
bool Registry::keyExists(Hive hive, const QString &key)
{
    if (groupOf(key).isEmpty()) {
        return true; // the hive's root
    }
    return !open(hive, key)->allKeys().isEmpty();
}

bool Registry::removeKey(Hive hive, const QString &key)
{
    return apply({Update::removeKey(hive, key)});
}

QStringList Registry::childKeys(Hive hive, const QString &key)
{
    return decodeNames(open(hive, key)->childGroups());
}

// The unnamed value appears as an empty name.
QStringList Registry::valueNames(Hive hive, const QString &key)
{
    return decodeNames(open(hive, key)->childKeys());
}

// Hands out the raw settings at the key's group. Names in it are the encoded ones, and writes
// through it skip the comparison in `apply` and are not counted by `fileWrites`.
std::unique_ptr<QSettings> Registry::settings(Hive hive, const QString &key)
{
    return open(hive, key);
}

}
