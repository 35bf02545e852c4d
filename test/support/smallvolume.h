#pragma once

#include <QtCore/QString>

namespace HVX::Test {

// A small memory file system mounted on a folder while it lives, which the free-space checks take for a
// large one, so that a download can fill it. Mounting needs root.
class SmallVolume
{
public:
    SmallVolume(const QString &folder, qint64 bytes);
    ~SmallVolume();
    Q_DISABLE_COPY(SmallVolume)

    bool isMounted() const { return _mounted; }
    // Writes a file in the volume's root until the volume has no room left: false when it could not.
    bool fill();
    // Takes that file away again.
    bool makeRoom();

private:
    QString fillerPath() const;

    QString _folder;
    bool _mounted = false;
};

}
