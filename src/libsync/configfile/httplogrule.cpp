#include "configfile/httplogrule.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

void setHttpLogRuleEnabled(bool enabled)
{
    // The library has no logger with a rule set of its own yet; once it has, add or remove the rule there
    // (Logger::addLogRule / Logger::removeLogRule) so that its other rules stay in force.
    QLoggingCategory::setFilterRules(enabled ? QStringLiteral("sync.httplogger=true") : QString());
}

}
