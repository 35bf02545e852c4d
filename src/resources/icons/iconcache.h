#pragma once

#include "resources/icons/runfolder.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtGui/QIcon>

namespace HVX::Resources {

// The process-wide icon state: loaded theme icons and the folder for icons written as files.
class IconCache
{
public:
    // Made on first use; needs the application object (its theme watcher lives there).
    static IconCache &instance();

    // Keyed by the icon's path without extension; emptied when the colour scheme changes.
    QMap<QString, QIcon> icons;
    RunFolder temporaryDir;

private:
    IconCache();
};

}
