/*
 * Keeps copies of the status object and server URL passed in.
 */
#include "networkjobs/checkserverjob/checkserverjobresult.h"

namespace HVX {

CheckServerJobResult::CheckServerJobResult(const QJsonObject &statusObject, const QUrl &serverUrl)
    : _statusObject(statusObject)
    , _serverUrl(serverUrl)
{
}

}
