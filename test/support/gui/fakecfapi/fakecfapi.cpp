#include "fakecfapi.h"

#include "discovery/localinfo.h"
#include "platform/volumes.h"

namespace HVX::Test {

LocalInfo FakeCfApiVfs::statTypeVirtualFile(const std::filesystem::directory_entry &path, CSyncEnums::ItemType type)
{
    return LocalInfo(path, type);
}

bool FakeCfApiVfs::setPinState(const QString &folderPath, PinStateEnums::PinState state)
{
    _pinStates.insert(folderPath, state);
    return true;
}

Optional<PinStateEnums::PinState> FakeCfApiVfs::pinState(const QString &folderPath)
{
    if (const auto it = _pinStates.constFind(folderPath); it != _pinStates.cend()) {
        return *it;
    }
    return {};
}

Result<void, QString> FakeCfApiPluginFactory::prepare(const QString &path, const QUuid &) const
{
    if (PlatformLayer::Volumes::fileSystemName(path) != QLatin1String("NTFS")) {
        return QStringLiteral("Cloud Files need an NTFS volume");
    }
    return {};
}

}
