/*
 * Builds the shared texts, translated through tr() except for the file browser's name, which
 * showInFileBrowser() inserts.
 */
#include "commonstrings/commonstrings.h"

namespace HVX {

CommonStrings::~CommonStrings() = default;

QString CommonStrings::fileBrowser()
{
    return QStringLiteral("Explorer");
}

QString CommonStrings::showInFileBrowser(const QString &path)
{
    if (path.isEmpty()) {
        return tr("Show in %1").arg(fileBrowser());
    }
    // Both values go in with one arg() call, so a path containing "%2" is not itself substituted.
    return tr("Show »%1« in %2").arg(path, fileBrowser());
}

QString CommonStrings::showInWebBrowser()
{
    return tr("Show in web browser");
}

QString CommonStrings::copyToClipBoard()
{
    return tr("Copy");
}

QString CommonStrings::filterButtonText(int filterCount)
{
    return tr("%n Filter(s)", nullptr, filterCount);
}

}
