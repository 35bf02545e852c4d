#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace OpenAPI {

// A value whose content lives in a local file: reading reads the whole file, storing replaces it.
class HVX_SYNC_EXPORT OAIFileElement
{
public:
    void setLabel(const QString &label);
    void setLocalFileName(const QString &localFileName);
    void setFileName(const QString &fileName);
    void setAnnotation(const QString &annotation);

    bool isSet() const;

    // Empty content when the file is missing or unreadable.
    QByteArray asByteArray() const;
    QString asJson() const;
    // The file's JSON object; an empty object when the content is not one.
    QJsonValue asJsonValue() const;

    // Replace the file; false when it could not be written. The old file stays until the new content
    // is complete.
    bool fromByteArray(const QByteArray &bytes);
    bool fromJsonValue(const QJsonValue &json);
    bool fromStringValue(const QString &text);

    QByteArray loadFromFile(const QString &label, const QString &localFileName, const QString &fileName,
        const QString &annotation);
    bool saveToFile(const QString &label, const QString &localFileName, const QString &fileName,
        const QString &annotation, const QByteArray &bytes);

private:
    void setFields(const QString &label, const QString &localFileName, const QString &fileName,
        const QString &annotation);

    QString _label;
    QString _localFileName;
    QString _fileName;
    QString _annotation;
};

}
