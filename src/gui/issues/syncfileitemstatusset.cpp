#include "issues/syncfileitemstatusset.h"

#include <QtCore/QMetaEnum>

namespace HVX {

SyncFileItemStatusSet SyncFileItemStatusSet::defaultSet()
{
    SyncFileItemStatusSet set;
    set._flags.set();
    set._flags.reset(SyncFileItem::NoStatus);
    set._flags.reset(SyncFileItem::Success);
    return set;
}

QStringList SyncFileItemStatusSet::toNames() const
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<SyncFileItem::Status>();
    QStringList names;
    for (int status = 0; status < Count; ++status) {
        if (_flags.test(status)) {
            names.append(QString::fromLatin1(metaEnum.valueToKey(status)));
        }
    }
    return names;
}

std::optional<SyncFileItemStatusSet> SyncFileItemStatusSet::fromNames(const QStringList &names)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<SyncFileItem::Status>();
    SyncFileItemStatusSet set;
    for (const QString &name : names) {
        bool ok = false;
        const int status = metaEnum.keyToValue(name.toLatin1().constData(), &ok);
        // The end marker names no status either.
        if (!ok || status < 0 || status >= Count) {
            return std::nullopt;
        }
        set._flags.set(status);
    }
    return set;
}

}
