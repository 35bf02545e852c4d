#pragma once

#include "veltarosynclib.h"

#include "csyncenums/csyncenums.h"

#include <QtCore/QExplicitlySharedDataPointer>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedData>
#include <QtCore/QString>

#include <filesystem>

namespace HVX {

class LocalInfoData;

// One local directory entry as read without following links. Implicitly shared and never changed after
// construction, so records made on a pool thread can be read anywhere.
class HVX_SYNC_EXPORT LocalInfo
{
public:
    LocalInfo();
    // May throw std::filesystem::filesystem_error when the entry's status cannot be read.
    explicit LocalInfo(const std::filesystem::directory_entry &entry);
    LocalInfo(const std::filesystem::directory_entry &entry, CSyncEnums::ItemType type);
    explicit LocalInfo(const std::filesystem::path &path);

    // Links are links whatever they point to; anything but a file or folder is unsupported. May throw.
    static CSyncEnums::ItemType typeFromDirectoryEntry(const std::filesystem::directory_entry &entry);

    const QString &name() const;
    CSyncEnums::ItemType type() const;
    qint64 modtime() const;
    qint64 size() const;
    quint64 inode() const;
    // When the entry's status last changed (a write, a rename, its times or attributes), in nanoseconds.
    qint64 changeTime() const;
    bool isHidden() const;
    // False when the file name did not survive decoding (bytes that are not UTF-8): then name() is only a
    // display form, which must not be matched with any other name nor used to reach the entry.
    bool nameDecodes() const;

    bool isDirectory() const { return type() == CSyncEnums::ItemTypeDirectory; }
    bool isSymLink() const { return type() == CSyncEnums::ItemTypeSymLink; }
    bool isVirtualFile() const
    {
        return type() == CSyncEnums::ItemTypeVirtualFile || type() == CSyncEnums::ItemTypeVirtualFileDownload;
    }
    bool isValid() const { return !name().isNull(); }

private:
    QExplicitlySharedDataPointer<const LocalInfoData> d;
};

class LocalInfoData : public QSharedData
{
public:
    LocalInfoData() = default;
    LocalInfoData(const std::filesystem::directory_entry &entry, CSyncEnums::ItemType type);

    QString _name;
    CSyncEnums::ItemType _type = CSyncEnums::ItemTypeUnsupported;
    qint64 _modtime = 0;
    qint64 _size = 0;
    quint64 _inode = 0;
    qint64 _changeTime = 0;
    bool _isHidden = false;
    bool _nameDecodes = true;
};

}

Q_DECLARE_METATYPE(HVX::LocalInfo)
