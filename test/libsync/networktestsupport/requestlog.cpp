/*
 * Filters the test server's request log by path and resolves relative URLs against its base.
 */
#include "requestlog.h"

#include "support/testserver.h"

#include <QtCore/QJsonObject>

namespace HVX::Test {

QJsonArray requestsTo(TestServer &server, const QString &path)
{
    QJsonArray result;
    const auto entries = server.requestLog();
    for (const auto &entry : entries) {
        // Section 0 ends at the first question mark: "/a?x=1" is compared as "/a".
        if (entry.toObject().value(QStringLiteral("url")).toString().section(QLatin1Char('?'), 0, 0) == path) {
            result.append(entry);
        }
    }
    return result;
}

QUrl serverUrl(const TestServer &server, const QString &relative)
{
    return server.url().resolved(QUrl(relative));
}

}
