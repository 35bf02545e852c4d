#include "widgets/qprogressindicator.h"

#include <QtGui/QPainter>

QProgressIndicator::QProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QProgressIndicator::~QProgressIndicator() = default;

void QProgressIndicator::startAnimation()
{
    _angle = 0;
    if (_timerId == -1) {
        _timerId = startTimer(_delay);
    }
}

void QProgressIndicator::stopAnimation()
{
    if (_timerId != -1) {
        killTimer(_timerId);
    }
    _timerId = -1;
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    // A running animation takes the new interval at once.
    if (_timerId != -1) {
        killTimer(_timerId);
        _timerId = startTimer(delay);
    }
    _delay = delay;
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    _displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(const QColor &color)
{
    _color = color;
    update();
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::timerEvent(QTimerEvent *)
{
    _angle = (_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!_displayedWhenStopped && !isAnimated()) {
        return;
    }

    const int width = qMin(this->width(), height());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const double halfWidth = (width - 1) * 0.5;
    const int outerRadius = static_cast<int>(halfWidth);
    const int innerRadius = static_cast<int>(halfWidth * 0.38);
    const int capsuleHeight = outerRadius - innerRadius;
    const int capsuleWidth = static_cast<int>(width > 32 ? capsuleHeight * 0.23 : capsuleHeight * 0.35);
    const int capsuleRadius = capsuleWidth / 2;

    for (int i = 0; i < 12; ++i) {
        QColor color = _color;
        color.setAlphaF(1.0f - (static_cast<float>(i) / 12.0f));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        p.translate(rect().center());
        p.rotate(_angle - i * 30.0);
        p.drawRoundedRect(static_cast<int>(-capsuleWidth * 0.5), -outerRadius, capsuleWidth, capsuleHeight, capsuleRadius, capsuleRadius);
        p.restore();
    }
}
