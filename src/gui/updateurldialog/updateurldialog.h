#pragma once

#include "veltaroguilib.h"

#include "quickwidget/hvquickwidget.h"

#include "account/account.h"

#include <QtCore/QUrl>

namespace HVX {

// Asks whether the server's new URL shall be used from now on. Its view emits accepted() or rejected(); acting
// on the answer and closing the dialog are the creator's business.
class HVX_GUI_EXPORT UpdateUrlDialog : public QmlUtils::HVQuickWidget
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("UpdateUrlDialog is created only by the program")
    Q_PROPERTY(QUrl oldUrl READ oldUrl CONSTANT)
    Q_PROPERTY(QUrl newUrl READ newUrl CONSTANT)
    Q_PROPERTY(QString content READ content CONSTANT)
    Q_PROPERTY(bool requiresRestart READ requiresRestart WRITE setRequiresRestart NOTIFY requiresRestartChanged)

public:
    // The content is rich text.
    UpdateUrlDialog(const QString &title, const QString &content, const QUrl &oldUrl, const QUrl &newUrl, QWidget *parent);

    // The question for an account whose server moved to newUrl; accepting it restarts the application.
    // The caller owns the dialog.
    static UpdateUrlDialog *fromAccount(const AccountPtr &account, const QUrl &newUrl, QWidget *parent);

    QUrl oldUrl() const { return _oldUrl; }
    QUrl newUrl() const { return _newUrl; }
    QString content() const { return _content; }

    bool requiresRestart() const { return _requiresRestart; }
    void setRequiresRestart(bool requiresRestart);

Q_SIGNALS:
    void accepted();
    void rejected();
    void requiresRestartChanged();

private:
    QUrl _oldUrl;
    QUrl _newUrl;
    QString _content;
    bool _requiresRestart = false;
};

}
