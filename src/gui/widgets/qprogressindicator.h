#pragma once

#include "veltaroguilib.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// A small spinning busy indicator: twelve rounded spokes that fade behind the leading one, turned by 30 degrees
// on each step of its timer.
class HVX_GUI_EXPORT QProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit QProgressIndicator(QWidget *parent = nullptr);
    ~QProgressIndicator() override;

    int animationDelay() const { return _delay; }
    bool isAnimated() const { return _timerId != -1; }
    bool isDisplayedWhenStopped() const { return _displayedWhenStopped; }
    const QColor &color() const { return _color; }
    int angle() const { return _angle; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public Q_SLOTS:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(const QColor &color);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int _angle = 0;
    int _timerId = -1;
    int _delay = 40;
    bool _displayedWhenStopped = false;
    QColor _color = Qt::black;
};
