#pragma once

#include "veltaroguilib.h"

#include <QtCore/QSet>
#include <QtCore/QString>

// Where the user-interface catalogues of the resources library are, and which languages they cover.
namespace HVX::Translations {

// ":/client/translations/"
HVX_GUI_EXPORT QString translationsDirectoryPath();
// "desktop_"
HVX_GUI_EXPORT QString translationsFilePrefix();
// ".qm"
HVX_GUI_EXPORT QString translationsFileSuffix();

// The language codes (with a region part where the file name has one) of the catalogues in the directory.
HVX_GUI_EXPORT QSet<QString> listAvailableTranslations(const QString &directory = translationsDirectoryPath());

}
