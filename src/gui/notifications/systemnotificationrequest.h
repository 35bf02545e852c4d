#pragma once

#include "veltaroguilib.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QIcon>

namespace HVX {

// One desktop notification to show: a copyable value with an id that is unique in the process.
class HVX_GUI_EXPORT SystemNotificationRequest
{
public:
    SystemNotificationRequest(const QString &title, const QString &text, const QIcon &icon);

    QString title() const { return _title; }
    QString text() const { return _text; }
    QIcon icon() const { return _icon; }
    quint64 id() const { return _id; }
    const QStringList &buttons() const { return _buttons; }
    void setButtons(const QStringList &buttons) { _buttons = buttons; }

private:
    QString _title;
    QString _text;
    QIcon _icon;
    QStringList _buttons;
    quint64 _id;
};

}
