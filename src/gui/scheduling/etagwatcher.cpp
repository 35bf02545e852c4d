#include "scheduling/etagwatcher.h"

namespace HVX {

ETagWatcher::ETagWatcher(FolderMan *folderMan, QObject *parent)
    : QObject(parent)
    , _folderMan(folderMan)
{
}

ETagWatcher::~ETagWatcher() = default;

}
