#include "oaisharinglinktype.h"

#include <array>

namespace OpenAPI {

class OAISharingLinkTypeData
{
public:
    OAISharingLinkType::Value value = OAISharingLinkType::NoValue;
    bool isSet = false;
    bool isValid = false;
};

namespace {
    // Indexed by code; code 0 has no text.
    constexpr std::array<QLatin1String, 7> names = {QLatin1String(""), QLatin1String("internal"),
        QLatin1String("view"), QLatin1String("upload"), QLatin1String("edit"), QLatin1String("createOnly"),
        QLatin1String("blocksDownload")};
}

OAISharingLinkType::OAISharingLinkType() = default;

OAISharingLinkType::OAISharingLinkType(const OAISharingLinkType &other)
    : OAIEnum()
    , _d(other._d)
{
}

OAISharingLinkType::OAISharingLinkType(const QString &json)
{
    OAISharingLinkType::fromJson(json);
}

OAISharingLinkType &OAISharingLinkType::operator=(const OAISharingLinkType &other)
{
    OAIEnum::operator=(other);
    _d = other._d;
    return *this;
}

OAISharingLinkType::~OAISharingLinkType() = default;

void OAISharingLinkType::ensureData()
{
    if (!_d) {
        _d.reset(new OAISharingLinkTypeData);
    }
}

QJsonValue OAISharingLinkType::asJsonValue() const
{
    return _d ? QJsonValue(asJson()) : QJsonValue();
}

QString OAISharingLinkType::asJson() const
{
    if (!_d || _d->value <= NoValue || _d->value > BlocksDownload) {
        return QString();
    }
    return names[_d->value];
}

void OAISharingLinkType::fromJson(const QString &json)
{
    ensureData();
    for (qint32 code = Internal; code <= BlocksDownload; ++code) {
        if (json.compare(names[code], Qt::CaseInsensitive) == 0) {
            _d->value = static_cast<Value>(code);
            _d->isSet = true;
            _d->isValid = true;
            return;
        }
    }
}

void OAISharingLinkType::fromJsonValue(const QJsonValue &json)
{
    ensureData();
    fromJson(json.toString());
}

bool OAISharingLinkType::isSet() const
{
    return _d && _d->isSet;
}

bool OAISharingLinkType::isValid() const
{
    return _d && _d->isValid;
}

OAISharingLinkType::Value OAISharingLinkType::getValue() const
{
    return _d ? _d->value : NoValue;
}

void OAISharingLinkType::setValue(Value value)
{
    ensureData();
    _d->value = value;
    _d->isSet = true;
}

}
