/*
 * Registers itself with QDesktopServices for a few URL schemes and appends what is opened to a
 * list, so that no browser or mail program starts.
 */
#include "support/gui/urlrecorder.h"

#include <QtGui/QDesktopServices>

namespace HVX::Test {

namespace {
    const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("file")};
}

UrlRecorder::UrlRecorder(QObject *parent)
    : QObject(parent)
{
    for (const auto &scheme : schemes) {
        // Qt calls the slot by this name, so openUrl must stay a slot taking a QUrl.
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
    }
}

UrlRecorder::~UrlRecorder()
{
    for (const auto &scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void UrlRecorder::openUrl(const QUrl &url)
{
    _urls.append(url);
}

}
