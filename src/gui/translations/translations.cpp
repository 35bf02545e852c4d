#include "translations/translations.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

namespace HVX::Translations {

QString translationsDirectoryPath()
{
    return QStringLiteral(":/client/translations/");
}

QString translationsFilePrefix()
{
    return QStringLiteral("desktop_");
}

QString translationsFileSuffix()
{
    return QStringLiteral(".qm");
}

QSet<QString> listAvailableTranslations(const QString &directory)
{
    const QString prefix = translationsFilePrefix();
    const QString suffix = translationsFileSuffix();
    QSet<QString> codes;
    QDirIterator it(directory, {prefix + QLatin1Char('*') + suffix});
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        codes.insert(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()));
    }
    return codes;
}

}
