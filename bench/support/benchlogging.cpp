#include "support/benchlogging.h"

#include <QtCore/QLoggingCategory>

namespace HVX::Bench {

void quietLogsUnlessAsked()
{
    if (!qEnvironmentVariableIsSet("HVX_BENCH_LOG")) {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    }
}

}
