#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QLabel>

namespace HVX {

// A label that shows its text shortened to its width.
class HVX_GUI_EXPORT ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The whole text, whatever is shown of it.
    QString fullText() const { return _text; }
    void setText(const QString &text);

    Qt::TextElideMode elideMode() const { return _elideMode; }
    void setElideMode(Qt::TextElideMode mode);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showElided();

    QString _text;
    Qt::TextElideMode _elideMode = Qt::ElideNone;
};

}
