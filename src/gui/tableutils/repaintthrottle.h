#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>

class QAbstractItemView;

namespace HVX {

// Keeps a table that rows pour into from repainting for every row: while rows arrive, its viewport repaints at
// most once per interval. A run that completes thousands of items would otherwise spend its time drawing.
class HVX_GUI_EXPORT RepaintThrottle : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultInterval{100};

    // Watches the view's model; a child of the view.
    explicit RepaintThrottle(QAbstractItemView *view, std::chrono::milliseconds interval = DefaultInterval);
    ~RepaintThrottle() override;

private:
    void rowsArrived();
    void catchUp();

    QAbstractItemView *_view;
    QTimer _timer;
};

}
