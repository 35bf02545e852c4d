#pragma once

#include "main/commandlineoptions.h"

#include <QtCore/QString>

class QCoreApplication;

namespace HVX {

// Makes the logger the process's message handler and sets it up from the options and the configuration.
void setupLogging(const CommandLineOptions &options);

// Installs the catalogues of the first user-interface language that has one (English needs none), the
// configured language first; returns that language, empty when none was taken.
QString setupTranslations(QCoreApplication *app);

}
