#include "tableutils/repaintthrottle.h"

#include <QtWidgets/QAbstractItemView>

namespace HVX {

RepaintThrottle::RepaintThrottle(QAbstractItemView *view, std::chrono::milliseconds interval)
    : QObject(view)
    , _view(view)
{
    _timer.setInterval(interval);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &RepaintThrottle::catchUp);
    connect(view->model(), &QAbstractItemModel::rowsInserted, this, &RepaintThrottle::rowsArrived);
    connect(view->model(), &QAbstractItemModel::rowsRemoved, this, &RepaintThrottle::rowsArrived);
}

RepaintThrottle::~RepaintThrottle() = default;

void RepaintThrottle::rowsArrived()
{
    if (_timer.isActive()) {
        return;
    }
    _view->viewport()->setUpdatesEnabled(false);
    _timer.start();
}

void RepaintThrottle::catchUp()
{
    // Repaints the whole viewport once.
    _view->viewport()->setUpdatesEnabled(true);
}

}
