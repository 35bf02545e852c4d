#pragma once

#include "veltarosynclib.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace HVX {

// Who the user is, as the OCS user endpoint says; both empty for a failed lookup.
class HVX_SYNC_EXPORT FetchUserInfoResult
{
public:
    FetchUserInfoResult() = default;
    FetchUserInfoResult(const QString &userName, const QString &displayName);

    QString userName() const { return _userName; }
    QString displayName() const { return _displayName; }

private:
    QString _userName;
    QString _displayName;
};

}

Q_DECLARE_METATYPE(HVX::FetchUserInfoResult)
