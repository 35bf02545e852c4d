/*
 * Answers the virtual file calls from fields a test has set beforehand, and notes the placeholder
 * requests for the test to look at afterwards.
 */
#include "testvfs.h"

#include "discovery/localinfo.h"
#include "syncfileitem/syncfileitem.h"

namespace HVX::Test {

TestVfs::TestVfs(Mode mode)
    : _mode(mode)
{
}

Result<void, QString> TestVfs::createPlaceholder(const SyncFileItem &item)
{
    if (!_createError.isEmpty()) {
        return _createError;
    }
    // Reached only when the creation succeeds, so a refused item is not listed.
    _placeholdersCreated.append(item.localName());
    return {};
}

LocalInfo TestVfs::statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type)
{
    return LocalInfo(entry, type);
}

Optional<PinStateEnums::PinState> TestVfs::pinState(const QString &)
{
    return PinStateEnums::PinState::AlwaysLocal;
}

Result<Vfs::ConvertToPlaceholderResult, QString> TestVfs::convertToPlaceholder(const SyncFileItem &, const QString &filePath, const QString &)
{
    // Noted before the error check, so a conversion made to fail is listed too.
    _converted.append(filePath);
    if (!_convertError.isEmpty()) {
        return _convertError;
    }
    return _convertResult;
}

}
