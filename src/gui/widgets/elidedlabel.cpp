#include "widgets/elidedlabel.h"

#include <QtGui/QResizeEvent>

namespace HVX {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
    , _text(text)
{
}

void ElidedLabel::setText(const QString &text)
{
    _text = text;
    showElided();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    _elideMode = mode;
    showElided();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showElided();
}

void ElidedLabel::showElided()
{
    // Until the label has a size of its own, its whole text gives its size hint; from then on it fits its width.
    if (!testAttribute(Qt::WA_Resized)) {
        QLabel::setText(_text);
    } else {
        QLabel::setText(fontMetrics().elidedText(_text, _elideMode, width()));
    }
    update();
}

}
