#pragma once

#include "veltarosynclib.h"

#include "csyncenums/csyncenums.h"
#include "platform/files.h"

#include <QtCore/QExplicitlySharedDataPointer>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedData>
#include <QtCore/QString>

#include <filesystem>
#include <functional>

namespace HVX {

class LocalInfoData;

// An entry as a listing reaches it: by its name in a folder opened beneath the root. The whole path names the
// entry (in messages, in the virtual-files back end's own records) and is never used to reach it.
struct EntryInFolder
{
    int folder = -1;
    std::filesystem::path name;
    std::filesystem::path path;
};

// One local directory entry as read without following links. Implicitly shared and never changed after
// construction, so records made on a pool thread can be read anywhere.
class HVX_SYNC_EXPORT LocalInfo
{
public:
    LocalInfo();
    // Read through the entry's own handle. A type that is not what the entry is now (it was replaced since it was
    // listed) gives way to what it is. Invalid when it cannot be read (gone meanwhile).
    LocalInfo(const EntryInFolder &entry, CSyncEnums::ItemType type);
    // The entry at the path, reached by its path (outside a listing).
    explicit LocalInfo(const std::filesystem::path &path);

    // Links are links whatever they point to; anything but a file or folder is unsupported.
    static CSyncEnums::ItemType typeOf(PlatformLayer::Files::Kind kind);
    // What the entry is now; unsupported when it cannot be read.
    static CSyncEnums::ItemType typeOf(const EntryInFolder &entry);
    // The type of the kind a listing told, or what the entry is now where it told none.
    static CSyncEnums::ItemType listedType(const EntryInFolder &entry, PlatformLayer::Files::Kind kind);
    // Made of the entry at the path, reached through its folder opened by path, and of its type now; invalid when
    // nothing is there.
    static LocalInfo atPath(const std::filesystem::path &path, const std::function<LocalInfo(const EntryInFolder &, CSyncEnums::ItemType)> &make);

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
    LocalInfoData(const EntryInFolder &entry, CSyncEnums::ItemType type);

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
