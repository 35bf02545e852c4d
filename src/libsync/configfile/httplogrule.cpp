/*
 * Turns the HTTP request log on or off by adding or removing one logger rule.
 */
#include "configfile/httplogrule.h"

#include "logger/logger.h"

namespace HVX {

void setHttpLogRuleEnabled(bool enabled)
{
    const QSet<QString> rule = {QStringLiteral("sync.httplogger=true")};
    if (enabled) {
        Logger::instance()->addLogRule(rule);
    } else {
        Logger::instance()->removeLogRule(rule);
    }
}

}
