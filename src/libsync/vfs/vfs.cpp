#include "vfs/vfs.h"

namespace HVX {

Vfs::Vfs(QObject *parent)
    : QObject(parent)
{
}

Vfs::~Vfs() = default;

}
