#include "support/benchargs.h"

#include "support/benchlogging.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <cstdio>

namespace HVX::Bench {

QStringList workArguments(const char *usage)
{
    quietLogsUnlessAsked();
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return {};
    }
    args[0] = QDir(args.at(0)).absolutePath();
    return args;
}

}
