/*
 * Keeps pin states and availabilities in two maps keyed by the exact path, so a folder takes
 * nothing over from its parent. An availability set by a test wins over the pin state.
 */
#include "fakecfapi.h"

#include "discovery/localinfo.h"
#include "platform/volumes.h"
#include "vfs/hydrationjob/hydrationjob.h"

#include <QtCore/QBuffer>

namespace HVX::Test {

LocalInfo FakeCfApiVfs::statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type)
{
    return LocalInfo(entry, type);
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

Result<PinStateEnums::VfsItemAvailability, Vfs::AvailabilityError> FakeCfApiVfs::availability(const QString &folderPath)
{
    if (const auto it = _availabilities.constFind(folderPath); it != _availabilities.cend()) {
        // One int carries both outcomes: zero and above is an availability, below zero an error. A
        // stored -1 gives error value 0 and -3 gives 2; the shift by one keeps error 0 apart from
        // availability 0.
        if (*it < 0) {
            return static_cast<AvailabilityError>(-1 - *it);
        }
        return static_cast<PinStateEnums::VfsItemAvailability>(*it);
    }
    // A path that was never pinned counts as Unspecified and so ends up as Mixed.
    switch (pinState(folderPath).value_or(PinStateEnums::PinState::Unspecified)) {
    case PinStateEnums::PinState::AlwaysLocal:
        return PinStateEnums::VfsItemAvailability::AlwaysLocal;
    case PinStateEnums::PinState::OnlineOnly:
        return PinStateEnums::VfsItemAvailability::OnlineOnly;
    default:
        return PinStateEnums::VfsItemAvailability::Mixed;
    }
}

void FakeCfApiVfs::setAvailability(const QString &folderPath, int availability)
{
    _availabilities.insert(folderPath, availability);
}

HydrationJob *FakeCfApiVfs::hydrateFile(const QByteArray &fileId, const QString &targetPath)
{
    if (!_hydrates) {
        return Vfs::hydrateFile(fileId, targetPath);
    }
    // The job gets a memory buffer as its device and is returned without being started here.
    auto *job = new HydrationJob(this, fileId, std::make_unique<QBuffer>(), nullptr);
    job->setTargetFile(targetPath);
    return job;
}

Result<void, QString> FakeCfApiPluginFactory::prepare(const QString &path, const QUuid &) const
{
    // An error text in the result refuses the folder, the empty result accepts it; the account
    // plays no part.
    if (PlatformLayer::Volumes::fileSystemName(path) != QLatin1String("NTFS")) {
        return QStringLiteral("Cloud Files need an NTFS volume");
    }
    return {};
}

}
