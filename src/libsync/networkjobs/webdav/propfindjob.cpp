/*
 * Runs a PROPFIND and delivers what its multistatus reply lists through signals. start() sends the
 * body that requestBody() builds from the chosen properties. finished() takes a 207 reply of the
 * expected content type and lets a parser on the stack read it, with the parser's signals
 * connected to the job's own. The sizes land in _sizes during that parse, and every other outcome
 * ends in finishedWithError.
 */
#include "networkjobs/webdav/propfindjob.h"

#include "common/asserts/asserts.h"
#include "networkjobs/webdav/lscolxmlparser.h"

#include <QtCore/QBuffer>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcPropfind, "sync.networkjob.propfind", QtInfoMsg)
}

namespace HVX {

const QByteArray privateDavNamespace = QByteArrayLiteral("http://veltaro.eu/ns");

PropfindJob::PropfindJob(AccountPtr account, const QUrl &url, const QString &path, Depth depth, QObject *parent)
    : AbstractNetworkJob(std::move(account), url, path, parent)
    , _depth(depth)
{
    setPriority(QNetworkRequest::HighPriority);
}

QByteArray PropfindJob::requestBody(const QList<QByteArray> &properties)
{
    QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>");
    for (const auto &property : properties) {
        // A namespace URI can hold colons itself, so the last one splits: "urn:x:id" gives the
        // element id in the namespace "urn:x". A bare "getetag" has no colon and becomes
        // d:getetag.
        const int colon = property.lastIndexOf(':');
        if (colon < 0) {
            body += "<d:" + property + "/>";
        } else {
            body += '<' + property.mid(colon + 1) + " xmlns=\"" + property.left(colon) + "\"/>";
        }
    }
    body += "</d:prop></d:propfind>\n";
    return body;
}

void PropfindJob::start()
{
    QNetworkRequest request;
    request.setRawHeader(QByteArrayLiteral("Depth"), QByteArray::number(static_cast<int>(_depth)));
    request.setRawHeader(QByteArrayLiteral("Prefer"), QByteArrayLiteral("return=minimal"));
    if (_properties.isEmpty()) {
        qCWarning(lcPropfind) << "Propfind with no properties!";
    }
    auto *buffer = new QBuffer;
    buffer->setData(requestBody(_properties));
    buffer->open(QIODevice::ReadOnly);
    sendRequest(QByteArrayLiteral("PROPFIND"), request, buffer);
    AbstractNetworkJob::start();
}

void PropfindJob::finished()
{
    qCInfo(lcPropfind) << "LSCOL of" << reply()->request().url() << "FINISHED WITH STATUS" << replyStatusString();

    const QString contentType = reply()->header(QNetworkRequest::ContentTypeHeader).toString();
    const int status = httpStatusCode();
    if (status == 207 && contentType.contains(QLatin1String("application/xml; charset=utf-8"))) {
        LsColXMLParser parser;
        connect(&parser, &LsColXMLParser::directoryListingSubfolders, this, &PropfindJob::directoryListingSubfolders);
        // This connection must be made before the counting one below: Qt calls slots in the order
        // they were connected, so the first listing is passed on before the lambda cuts the
        // forwarding.
        const auto forwarding =
            connect(&parser, &LsColXMLParser::directoryListingIterated, this, &PropfindJob::directoryListingIterated);
        connect(&parser, &LsColXMLParser::finishedWithoutError, this, &PropfindJob::finishedWithoutError);
        if (_depth == Depth::Zero) {
            // The first listing raises the counter to 1 and ends the forwarding; a second makes it
            // 2, is logged and no longer reaches the job's listeners.
            auto counter = std::make_shared<int>(0);
            connect(&parser, &LsColXMLParser::directoryListingIterated, this,
                [this, counter, forwarding](const QString &name, const QMap<QString, QString> &) {
                    ++*counter;
                    if (HV_ENSURE(*counter == 1)) {
                        disconnect(forwarding);
                    } else {
                        qCCritical(lcPropfind) << "Received superfluous directory listing for depth 0 propfind" << *counter
                                               << "Path:" << name;
                    }
                });
        }
        const QString expectedPath = reply()->request().url().path(QUrl::FullyDecoded);
        // Success needs no signal here, as the parser's finishedWithoutError is connected to the
        // job's.
        if (!parser.parse(reply()->readAll(), &_sizes, expectedPath)) {
            _listingError = parser.errorString();
            Q_EMIT finishedWithError();
        }
        return;
    }
    if (status == 207) {
        qCWarning(lcPropfind) << "Unexpected ContentTypeHeader:" << contentType;
        _listingError = tr("The server's listing has the unexpected content type \"%1\"").arg(contentType);
    }
    Q_EMIT finishedWithError();
}

}
