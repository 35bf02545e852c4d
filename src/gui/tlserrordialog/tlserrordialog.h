#pragma once

#include "veltaroguilib.h"

#include <QtCore/QList>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>
#include <QtWidgets/QDialog>

namespace HVX {

namespace Ui {
    class TlsErrorDialog;
}

// Asks whether to trust a server's certificate despite its TLS errors: Yes accepts, No (the default), Escape
// and closing reject. What trusting means is the caller's business.
class HVX_GUI_EXPORT TlsErrorDialog : public QDialog
{
    Q_OBJECT
public:
    TlsErrorDialog(const QList<QSslError> &errors, const QString &host, QWidget *parent);
    ~TlsErrorDialog() override;

    // The HTML that describes a certificate: subject, digests, validity and issuer, every value escaped.
    static QString describeCertificate(const QSslCertificate &certificate);

private:
    Ui::TlsErrorDialog *_ui;
};

}
