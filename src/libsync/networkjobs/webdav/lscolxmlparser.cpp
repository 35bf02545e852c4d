#include "networkjobs/webdav/lscolxmlparser.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QXmlStreamReader>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcLsCol, "sync.networkjob.propfind", QtInfoMsg)

const auto davNamespace = QStringLiteral("DAV:");

// The content of the property the reader stands on, with child elements as bare tags; the reader ends on the
// property's own end element.
QString readFlattenedContent(QXmlStreamReader &reader)
{
    QString result;
    int depth = 0;
    while (!reader.atEnd()) {
        const auto type = reader.readNext();
        if (type == QXmlStreamReader::StartElement) {
            result += QLatin1Char('<') + reader.name() + QLatin1Char('>');
            ++depth;
        } else if (type == QXmlStreamReader::Characters) {
            result += reader.text();
        } else if (type == QXmlStreamReader::EndElement) {
            --depth;
            if (depth < 0) {
                break;
            }
            result += QStringLiteral("</") + reader.name() + QLatin1Char('>');
        }
    }
    return result;
}

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

struct Response
{
    QString href;
    QMap<QString, QString> properties;
};
}

namespace HVX {

LsColXMLParser::LsColXMLParser() = default;

bool LsColXMLParser::hasDotSegment(const QString &href)
{
    const auto segments = href.split(QLatin1Char('/'));
    return std::any_of(segments.cbegin(), segments.cend(),
        [](const QString &segment) { return segment == QLatin1String(".") || segment == QLatin1String(".."); });
}

bool LsColXMLParser::isHrefBelow(const QString &href, const QString &expectedPath)
{
    if (!href.startsWith(QLatin1Char('/')) || hasDotSegment(href)) {
        return false;
    }
    const QString base = withoutTrailingSlashes(expectedPath);
    if (base.isEmpty()) {
        return true;
    }
    return href == base || href.startsWith(base + QLatin1Char('/'));
}

bool LsColXMLParser::isStrictlyBelow(const QString &href, const QString &expectedPath)
{
    return isHrefBelow(href, expectedPath) && withoutTrailingSlashes(href) != withoutTrailingSlashes(expectedPath);
}

bool LsColXMLParser::parse(const QByteArray &xml, QHash<QString, qint64> *sizes, const QString &expectedPath)
{
    _errorString.clear();

    QXmlStreamReader reader(xml);
    reader.addExtraNamespaceDeclaration(QXmlStreamNamespaceDeclaration(QStringLiteral("d"), davNamespace));

    QList<Response> responses;
    QStringList folders;
    QHash<QString, qint64> foundSizes;
    QString currentHref;
    QMap<QString, QString> pendingProperties;
    QMap<QString, QString> acceptedProperties;
    bool insidePropstat = false;
    bool insideProp = false;
    bool propstatAccepted = false;
    bool multistatusSeen = false;
    // Inside a response that is left out.
    bool skipping = false;

    while (!reader.atEnd()) {
        const auto type = reader.readNext();
        const bool inDav = reader.namespaceUri() == davNamespace;
        const auto name = reader.name();

        if (type == QXmlStreamReader::StartElement) {
            if (skipping) {
                continue;
            }
            if (insidePropstat && insideProp) {
                const QString localName = name.toString();
                const QString content = readFlattenedContent(reader);
                if (localName == QLatin1String("resourcetype") && content.contains(QLatin1String("collection"))) {
                    folders.append(currentHref);
                } else if (localName == QLatin1String("size")) {
                    bool ok = false;
                    const qint64 size = content.toLongLong(&ok);
                    if (ok) {
                        foundSizes[currentHref] = size;
                    }
                }
                pendingProperties[localName] = content;
                continue;
            }
            if (!inDav) {
                continue;
            }
            if (name == QLatin1String("href")) {
                const QString text = reader.readElementText();
                const QString href = QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
                // "." or ".." (also encoded) is no name of an entry. Leading back to the requested path or out of
                // it, such an entry is left out and the rest of the listing stands. Leading below it, it may stand
                // for a real entry, which must not look deleted: that listing is refused as any other it cannot
                // place.
                skipping = hasDotSegment(href) && !isStrictlyBelow(QDir::cleanPath(href), expectedPath);
                if (skipping) {
                    qCWarning(lcLsCol) << "Ignoring an entry whose href has a \".\" or \"..\" segment:" << text << "listing" << expectedPath;
                    currentHref.clear();
                    continue;
                }
                if (!isHrefBelow(href, expectedPath)) {
                    qCWarning(lcLsCol) << "Invalid href" << href << "expected starting with" << expectedPath;
                    _errorString = tr("The server listed \"%1\", which is not below the requested path \"%2\"")
                                       .arg(href, expectedPath);
                    return false;
                }
                currentHref = href;
            } else if (name == QLatin1String("propstat")) {
                insidePropstat = true;
            } else if (name == QLatin1String("status")) {
                if (insidePropstat) {
                    const QString status = reader.readElementText();
                    propstatAccepted = status.startsWith(QLatin1String("HTTP/1.1 200"))
                        || status.startsWith(QLatin1String("HTTP/1.1 425"));
                }
            } else if (name == QLatin1String("prop")) {
                insideProp = true;
            } else if (name == QLatin1String("multistatus")) {
                multistatusSeen = true;
            }
        } else if (type == QXmlStreamReader::EndElement && inDav) {
            if (skipping) {
                if (name == QLatin1String("response")) {
                    skipping = false;
                    insidePropstat = insideProp = propstatAccepted = false;
                    pendingProperties.clear();
                    acceptedProperties.clear();
                }
                continue;
            }
            if (name == QLatin1String("response")) {
                if (currentHref.endsWith(QLatin1Char('/'))) {
                    currentHref.chop(1);
                }
                responses.append({currentHref, acceptedProperties});
                currentHref.clear();
                acceptedProperties.clear();
            } else if (name == QLatin1String("propstat")) {
                if (propstatAccepted) {
                    acceptedProperties = pendingProperties;
                }
                pendingProperties.clear();
                insidePropstat = false;
                propstatAccepted = false;
            } else if (name == QLatin1String("prop")) {
                insideProp = false;
            }
        }
    }

    if (reader.hasError()) {
        qCWarning(lcLsCol) << "ERROR" << reader.errorString() << xml;
        _errorString = tr("The server's listing is not valid XML: %1").arg(reader.errorString());
        return false;
    }
    if (!multistatusSeen) {
        qCWarning(lcLsCol) << "ERROR no WebDAV response?" << xml;
        _errorString = tr("The server's reply holds no WebDAV listing");
        return false;
    }

    if (sizes) {
        for (auto it = foundSizes.cbegin(); it != foundSizes.cend(); ++it) {
            sizes->insert(it.key(), it.value());
        }
    }
    for (const auto &response : std::as_const(responses)) {
        Q_EMIT directoryListingIterated(response.href, response.properties);
    }
    Q_EMIT directoryListingSubfolders(folders);
    Q_EMIT finishedWithoutError();
    return true;
}

}
