#pragma once

#include <QtCore/QStringList>

namespace HVX::Bench {

// What a benchmark that works in a folder starts with, once its application exists: the program's logs quieted
// (see quietLogsUnlessAsked) and its arguments after the program's name, the work folder first, made absolute.
// Empty, after the usage line, when no work folder was given.
QStringList workArguments(const char *usage);

}
