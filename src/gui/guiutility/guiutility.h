#pragma once

#include "veltaroguilib.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <QtCore/QUrl>

class QWidget;

namespace HVX::Utility {

// Hands the URL to the desktop's browser; on failure tells the user over the widget, when one is given.
HVX_GUI_EXPORT bool openBrowser(const QUrl &url, QWidget *errorWidgetParent = nullptr);
// Starts a new message in the desktop's mail program; on failure tells the user over the widget, when one is given.
HVX_GUI_EXPORT bool openEmailComposer(const QString &subject, const QString &body, QWidget *errorWidgetParent = nullptr);

// The sort key of a space or folder in the lists: the priority first, then by name, an earlier first letter
// giving the larger key.
HVX_GUI_EXPORT qint64 prioritySortKey(uint32_t priority, const QString &displayName);

HVX_GUI_EXPORT QString freeUpSpaceActionText();
HVX_GUI_EXPORT QString makeAvailableLocallyActionText();

}
