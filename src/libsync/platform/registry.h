#pragma once

#include "veltarosynclib.h"

#include <QtCore/QList>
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

    // One change of a hive; see apply().
    struct Update
    {
        enum class Kind {
            SetValue,
            RemoveValue,
            RemoveKey,
        };
        Kind kind;
        Hive hive;
        QString key;
        QString name;
        QVariant value;

        static Update setValue(Hive hive, const QString &key, const QString &name, const QVariant &value);
        static Update removeValue(Hive hive, const QString &key, const QString &name);
        static Update removeKey(Hive hive, const QString &key);
    };
    // Makes the updates in their order, as one write of each hive whose content they change: a value set to
    // what it holds, or a key removed and written again with the same values, writes nothing. A write is
    // durable (locked, written to a temporary file, synced and renamed), and takes the time of a disk that is
    // busy: what is written again and again must not write what did not change. False when a hive could not be
    // written or the update removes a hive itself; the other hives' updates are made all the same.
    static bool apply(const QList<Update> &updates);
    // How many times a hive file was written since the program started.
    static qint64 fileWrites();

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
