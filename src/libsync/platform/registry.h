#pragma once

#include "veltarosynclib.h"

#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

namespace HVX::PlatformLayer {

// The Windows registry as the library uses it: keys below a hive, named values and the default value of a
// key (the value with the empty name). Each hive is one INI file in a folder that tests can set; a key is an
// INI group whose path joins the key names with "/" ("/" and "%" inside a name are percent-encoded), and the
// default value is stored as "@". A key exists while it holds a value or a child key.
class HVX_SYNC_EXPORT Registry
{
public:
    enum class Hive {
        CurrentUser,
        LocalMachine,
        ClassesRoot,
    };

    // The folder holding the hive files; by default "veltaro-registry" in the user's configuration folder.
    static QString directory();
    static void setDirectory(const QString &directory);
    static QString hiveFilePath(Hive hive);

    // Keys are given with "\" between names, as in "Software\Microsoft\Windows\CurrentVersion\Run".
    static bool hasValue(Hive hive, const QString &key, const QString &name);
    static QVariant value(Hive hive, const QString &key, const QString &name, const QVariant &defaultValue = {});
    static bool setValue(Hive hive, const QString &key, const QString &name, const QVariant &value);
    // Removing a value that does not exist changes nothing and succeeds.
    static bool removeValue(Hive hive, const QString &key, const QString &name);

    static bool keyExists(Hive hive, const QString &key);
    // Removes the key with its values and all keys below it.
    static bool removeKey(Hive hive, const QString &key);
    static QStringList childKeys(Hive hive, const QString &key);
    // The names of the key's values; the default value appears as the empty name.
    static QStringList valueNames(Hive hive, const QString &key);

    // Settings on one key for readers that address a value below it as "subkey/name".
    static std::unique_ptr<QSettings> settings(Hive hive, const QString &key);
};

}
