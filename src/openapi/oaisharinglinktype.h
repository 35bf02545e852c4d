#pragma once

#include "oaienum.h"
#include "veltarosynclib.h"

#include <QtCore/QSharedPointer>

namespace OpenAPI {

class OAISharingLinkTypeData;

// The kind of a sharing link. Copies share one record, like the model classes.
class HVX_SYNC_EXPORT OAISharingLinkType : public OAIEnum
{
public:
    enum Value : qint32 {
        NoValue = 0,
        Internal = 1,
        View = 2,
        Upload = 3,
        Edit = 4,
        CreateOnly = 5,
        BlocksDownload = 6,
    };

    OAISharingLinkType();
    OAISharingLinkType(const OAISharingLinkType &other);
    explicit OAISharingLinkType(const QString &json);
    OAISharingLinkType &operator=(const OAISharingLinkType &other);
    ~OAISharingLinkType() override;

    // JSON null without a record.
    QJsonValue asJsonValue() const override;
    // The JSON text of the code; empty for NoValue and without a record.
    QString asJson() const override;
    // A known name, in any letter case, sets the code; anything else changes nothing.
    void fromJson(const QString &json) override;
    void fromJsonValue(const QJsonValue &json) override;
    bool isSet() const override;
    bool isValid() const override;

    void ensureData();
    Value getValue() const;
    void setValue(Value value);

private:
    QSharedPointer<OAISharingLinkTypeData> _d;
};

}
