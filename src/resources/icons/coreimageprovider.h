#pragma once

#include "resources/veltaroresourceslib.h"

#include <QtQuick/QQuickImageProvider>

namespace HVX::Resources {

// Serves theme icons and font glyphs to QML for the ids that parseIcon reads.
class HVX_RESOURCES_EXPORT CoreImageProvider : public QQuickImageProvider
{
public:
    CoreImageProvider();

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};

}
