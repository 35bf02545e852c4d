#include "oaifileelement.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSaveFile>

Q_LOGGING_CATEGORY(lcOaiFileElement, "sync.openapi.fileelement")

namespace OpenAPI {

void OAIFileElement::setLabel(const QString &label)
{
    _label = label;
}

void OAIFileElement::setLocalFileName(const QString &localFileName)
{
    _localFileName = localFileName;
}

void OAIFileElement::setFileName(const QString &fileName)
{
    _fileName = fileName;
}

void OAIFileElement::setAnnotation(const QString &annotation)
{
    _annotation = annotation;
}

bool OAIFileElement::isSet() const
{
    return !_localFileName.isEmpty() || !_fileName.isEmpty();
}

QByteArray OAIFileElement::asByteArray() const
{
    QFile file(_localFileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcOaiFileElement).noquote().nospace() << "Error opening file " << _localFileName;
        return {};
    }
    return file.readAll();
}

QString OAIFileElement::asJson() const
{
    return QString::fromUtf8(asByteArray());
}

QJsonValue OAIFileElement::asJsonValue() const
{
    QByteArray content = asByteArray();
    const qsizetype nul = content.indexOf('\0');
    if (nul >= 0) {
        content.truncate(nul);
    }
    return QJsonDocument::fromJson(content).object();
}

bool OAIFileElement::fromByteArray(const QByteArray &bytes)
{
    // A temporary file that replaces the old one only once it is written completely: a failed write
    // keeps the old content.
    QSaveFile file(_localFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcOaiFileElement).noquote().nospace() << "Error creating file " << _localFileName;
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcOaiFileElement).noquote().nospace() << "Error creating file " << _localFileName << ": " << file.errorString();
        return false;
    }
    return true;
}

bool OAIFileElement::fromJsonValue(const QJsonValue &json)
{
    return fromByteArray(QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented));
}

bool OAIFileElement::fromStringValue(const QString &text)
{
    return fromByteArray(text.toUtf8());
}

QByteArray OAIFileElement::loadFromFile(
    const QString &label, const QString &localFileName, const QString &fileName, const QString &annotation)
{
    setFields(label, localFileName, fileName, annotation);
    return asByteArray();
}

bool OAIFileElement::saveToFile(const QString &label, const QString &localFileName, const QString &fileName,
    const QString &annotation, const QByteArray &bytes)
{
    setFields(label, localFileName, fileName, annotation);
    return fromByteArray(bytes);
}

void OAIFileElement::setFields(
    const QString &label, const QString &localFileName, const QString &fileName, const QString &annotation)
{
    _label = label;
    _localFileName = localFileName;
    _fileName = fileName;
    _annotation = annotation;
}

}
