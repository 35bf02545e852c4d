#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace HVX {

// The operations the server allows on an item, from its permission letters. A null set means the server sent
// no permissions at all, which is not the same as a set without any letter.
class HVX_SYNC_EXPORT RemotePermissions
{
public:
    // The value is the bit number; the letter is at that index of " WDNVCKRSMmz".
    enum Permissions {
        PermissionWrite = 1, // W
        PermissionDelete = 2, // D
        PermissionRename = 3, // N
        PermissionMove = 4, // V
        PermissionAddFile = 5, // C
        PermissionAddSubfolder = 6, // K
        PermissionReshare = 7, // R
        PermissionShared = 8, // S
        PermissionLetterM = 9, // M
        PermissionLetterLowerM = 10, // m
        PermissionLetterZ = 11, // z
    };

    static constexpr int notNullMask = 1;

    RemotePermissions() = default;

    bool isNull() const { return !(_value & notNullMask); }
    bool hasPermission(Permissions p) const { return _value & (1 << p); }
    void setPermission(Permissions p) { _value |= (1 << p) | notNullMask; }
    // The set stays not null.
    void unsetPermission(Permissions p) { _value &= ~(1 << p); }

    // Empty for the null set, " " for a set without letters, else the letters in bit order.
    QByteArray toDbValue() const;
    QString toString() const;
    static RemotePermissions fromDbValue(const QByteArray &value);
    // Letters the table does not know are ignored, so newer servers can add letters.
    static RemotePermissions fromServerString(const QString &value);

    friend bool operator==(RemotePermissions a, RemotePermissions b) { return a._value == b._value; }
    friend bool operator!=(RemotePermissions a, RemotePermissions b) { return a._value != b._value; }

private:
    template <typename Char>
    void setLetter(Char c);

    quint16 _value = 0;
};

}
