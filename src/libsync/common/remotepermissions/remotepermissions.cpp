#include "common/remotepermissions/remotepermissions.h"

namespace HVX {

namespace {
    // Index 0 stands for the not-null bit and is never a letter.
    constexpr char letters[] = " WDNVCKRSMmz";
    constexpr int letterCount = sizeof(letters) - 1;
}

template <typename Char>
void RemotePermissions::setLetter(Char c)
{
    for (int bit = 1; bit < letterCount; ++bit) {
        if (c == static_cast<Char>(letters[bit])) {
            _value |= (1 << bit);
            return;
        }
    }
}

QByteArray RemotePermissions::toDbValue() const
{
    QByteArray result;
    if (isNull()) {
        return result;
    }
    result.reserve(letterCount - 1);
    for (int bit = 1; bit < letterCount; ++bit) {
        if (_value & (1 << bit)) {
            result.append(letters[bit]);
        }
    }
    if (result.isEmpty()) {
        result = QByteArrayLiteral(" ");
    }
    return result;
}

QString RemotePermissions::toString() const
{
    return QString::fromUtf8(toDbValue());
}

RemotePermissions RemotePermissions::fromDbValue(const QByteArray &value)
{
    RemotePermissions perm;
    if (value.isEmpty()) {
        return perm;
    }
    perm._value = notNullMask;
    for (const char c : value) {
        if (c == '\0') {
            break;
        }
        perm.setLetter(c);
    }
    return perm;
}

RemotePermissions RemotePermissions::fromServerString(const QString &value)
{
    RemotePermissions perm;
    perm._value = notNullMask;
    for (const QChar c : value) {
        // Compare whole code units: a character above 255 must never alias a letter.
        perm.setLetter(c.unicode());
    }
    return perm;
}

}
