/*
 * Keeps the picture of one space in step with its drive data. An update looks for the drive's
 * "image" special item, records its address and ETag, and requests the picture through the
 * account's cache; the icon is set later, when the job finishes. Until a first picture has
 * arrived, the icon is a glyph.
 */
#include "graphapi/spaceimage.h"

#include "account/account.h"
#include "common/utility/utility.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "networkjobs/resources/resourcejob.h"
#include "networkjobs/resources/resourcescache.h"

#include "resources/fonticons/fonticon.h"

namespace HVX::GraphApi {

SpaceImage::SpaceImage(Space *space)
    : QObject(space)
    , _space(space)
{
}

QIcon SpaceImage::image() const
{
    if (!_image.isNull()) {
        return _image;
    }
    return Resources::FontIcon(Resources::FontIcon::FontFamily::RemixIcon, _space->placeholderGlyph(), Resources::FontIcon::Size::Half, QColor());
}

QUrl SpaceImage::qmlImageUrl() const
{
    // ETag "abc" and space id "s1" end the URL in abc/s1, so a new ETag makes QML ask again.
    if (_settled) {
        return QUrl(QStringLiteral("image://space/%1/%2").arg(_etag, _space->id()));
    }
    return QUrl(QStringLiteral("image://space/invalid/%1").arg(_space->id()));
}

void SpaceImage::update()
{
    const auto special = _space->drive().getSpecial();
    const auto it = std::find_if(special.cbegin(), special.cend(),
        [](const OpenAPI::OAIDriveItem &item) { return item.getSpecialFolder().getName() == QLatin1String("image"); });
    if (it == special.cend()) {
        _settled = true;
        return;
    }
    _settled = false;
    _url = QUrl(it->getWebDavUrl());
    _etag = Utility::normalizeEtag(it->getETag());

    if (!_space->manager()->imagesEnabled()) {
        _settled = true;
        return;
    }
    const auto *cache = _space->manager()->account()->resourcesCache();
    if (!cache) {
        // The account is going away.
        _settled = true;
        return;
    }
    // No parent: the job holds the account, and a job below the account could end up deleting itself.
    auto *job = cache->makeGetJob(_url, QString(), nullptr);
    // With the space as context, the handler is dropped when the space dies. Any finish settles
    // the state, but only status 200 replaces the icon and signals; other answers keep the earlier
    // one.
    connect(job, &AbstractNetworkJob::finishedSignal, _space, [job, this] {
        _settled = true;
        if (job->httpStatusCode() == 200) {
            _image = job->asIcon();
            Q_EMIT imageChanged();
        }
    });
    job->start();
}

}
