/*
 * Brings the journal record of an item up to date without any transfer, first filling in what the
 * item lacks from the old record.
 */
#include "propagator/propagateupdatemetadatajob.h"

#include "common/journal/syncjournaldb.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QCoreApplication>

namespace HVX {

void PropagateUpdateMetaDataJob::start()
{
    auto *p = propagator();
    if (_item->_direction == SyncFileItem::Down) {
        const auto record = p->_journal->getFileRecord(_item->localName());
        // Without this, a download item with no checksum would overwrite the stored one with
        // nothing.
        if (record.isValid()) {
            if (_item->_checksumHeader.isEmpty()) {
                _item->_checksumHeader = record.checksumHeader();
            }
            _item->_serverHasIgnoredFiles |= record.serverHasIgnoredFiles();
        }
    }
    const auto result = p->updateMetadata(*_item);
    if (!result) {
        // A fatal error makes finish() abort the whole run.
        done(SyncFileItem::FatalError, QCoreApplication::translate("PropagateUpdateMetaDataJob", "Could not update file: %1").arg(result.error()));
        return;
    }
    done(SyncFileItem::Success);
}

}
