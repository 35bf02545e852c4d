#pragma once

#include <QtCore/QFileDevice>
#include <QtCore/QString>

namespace HVX::Test {

// Makes a file read-only for every process of the machine while it lives, also for root, whom the mode bits
// do not stop: root's tests set the immutable flag. Restores the file when destroyed.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // False when this machine cannot make the file read-only (no immutable flag on its file system).
    bool isReadOnly() const { return _readOnly; }

private:
    QString _path;
    QFileDevice::Permissions _permissions;
    bool _immutable = false;
    bool _readOnly = false;
};

}
