#pragma once

#include <QtCore/QLockFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace HVX::Resources {

// A temporary folder for files of this run, removed at its end. A lock in it names the run, so that a later
// start of the same user can remove what a killed run left behind.
class RunFolder
{
public:
    // Makes the folder, then removes the stale folders of the same name pattern and owner beside it.
    RunFolder();

    bool isValid() const { return _dir.isValid(); }
    QString path() const { return _dir.path(); }
    QString errorString() const { return _dir.errorString(); }

private:
    QTemporaryDir _dir;
    // Declared after the folder: released before the folder goes.
    std::unique_ptr<QLockFile> _lock;
};

}
