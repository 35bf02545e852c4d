#pragma once

#include "networkjobs/jsonjob/jsonjob.h"

#include "oaidrive.h"

#include <QtCore/QList>

namespace HVX::GraphApi {

// Lists the signed-in user's drives on the Graph API (first page only).
class HVX_SYNC_EXPORT Drives : public JsonJob
{
    Q_OBJECT
public:
    Drives(AccountPtr account, QObject *parent = nullptr);
    ~Drives() override;

    // The listed drives without mount points; empty for a reply that is no drive list.
    const QList<OpenAPI::OAIDrive> &drives() const;

    // Whether the reply was a readable drive list (a JSON object with a "value" array).
    bool isDriveList() const;

private:
    mutable QList<OpenAPI::OAIDrive> _drives;
};

}
