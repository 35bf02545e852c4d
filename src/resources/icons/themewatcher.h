#pragma once

#include "resources/veltaroresourceslib.h"

#include <QtCore/QObject>

namespace HVX::Resources {

// Reports changes of the system's colour scheme; it watches the events of every object of the application.
class HVX_RESOURCES_EXPORT ThemeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ThemeWatcher(QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void themeChanged();
};

}
