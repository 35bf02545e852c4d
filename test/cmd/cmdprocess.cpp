/*
 * Builds the program's argument list: the credentials first, then the URL, space and folder by
 * position.
 */
#include "cmdprocess.h"

#include "support/testserver.h"

namespace HVX::Test {

QStringList CmdProcess::syncArguments(const QString &url, const QString &space, const QString &localDir)
{
    QStringList arguments{QStringLiteral("--user"), TestServer::user, QStringLiteral("--token"), TestServer::appToken, url};
    // An empty part is left out, not passed as an empty argument.
    if (!space.isEmpty()) {
        arguments.append(space);
    }
    if (!localDir.isEmpty()) {
        arguments.append(localDir);
    }
    return arguments;
}

}
