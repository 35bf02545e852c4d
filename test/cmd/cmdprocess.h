#pragma once

#include "support/programprocess.h"

namespace HVX::Test {

// Runs the built console program with its own configuration and cache folders and no token in the environment.
class CmdProcess : public ProgramProcess
{
public:
    CmdProcess()
        : ProgramProcess(QStringLiteral("pelmordocscmd"))
    {
    }

    static QString programPath() { return ProgramProcess::programPath(QStringLiteral("pelmordocscmd")); }

    // The arguments of a sync of the default user with her app token.
    static QStringList syncArguments(const QString &url, const QString &space = {}, const QString &localDir = {});
};

}
