#include "cmd/processend.h"

#include <cstdio>
#include <cstdlib>

namespace HVX::ProcessEnd {

void now(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

void fatalText(const QString &text)
{
    qFatal("%s", qUtf8Printable(text));
    // qFatal does not return: the message handler ends the process.
    now(1);
}

}
