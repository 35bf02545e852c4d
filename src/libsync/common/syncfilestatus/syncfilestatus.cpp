#include "common/syncfilestatus/syncfilestatus.h"

namespace HVX {

SyncFileStatus::SyncFileStatus(SyncFileStatusTag tag)
    : _tag(tag)
{
}

void SyncFileStatus::set(SyncFileStatusTag tag)
{
    _tag = tag;
}

void SyncFileStatus::setShared(bool shared)
{
    _shared = shared;
}

QString SyncFileStatus::toSocketAPIString() const
{
    QString word;
    switch (_tag) {
    case StatusNone:
        // Nothing known, so nothing to mark as shared either.
        return QStringLiteral("NOP");
    case StatusSync:
        word = QStringLiteral("SYNC");
        break;
    case StatusWarning:
    case StatusExcluded:
        word = QStringLiteral("IGNORE");
        break;
    case StatusUpToDate:
        word = QStringLiteral("OK");
        break;
    case StatusError:
        word = QStringLiteral("ERROR");
        break;
    }
    if (_shared) {
        word += QStringLiteral("+SWM");
    }
    return word;
}

QDebug operator<<(QDebug debug, const SyncFileStatus &status)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "HVX::SyncFileStatus(shared=" << (status.shared() ? "true" : "false") << ", tag=" << status.tag()
                    << ")";
    return debug;
}

}
