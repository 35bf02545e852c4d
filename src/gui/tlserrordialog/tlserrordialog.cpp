#include "tlserrordialog/tlserrordialog.h"
#include "ui_tlserrordialog.h"

#include "common/utility/utility.h"

#include <QtWidgets/QPushButton>

namespace {

QString joined(const QStringList &values)
{
    return HVX::Utility::escape(values.join(QStringLiteral(", ")));
}

}

namespace HVX {

TlsErrorDialog::TlsErrorDialog(const QList<QSslError> &errors, const QString &host, QWidget *parent)
    : QDialog(parent)
    , _ui(new Ui::TlsErrorDialog)
{
    _ui->setupUi(this);
    _ui->hostnameLabel->setText(tr("Cannot connect securely to %1").arg(host));

    QStringList entries;
    for (const auto &error : errors) {
        entries.append(Utility::escape(error.errorString()));
        entries.append(describeCertificate(error.certificate()));
    }
    _ui->textBrowser->setHtml(entries.join(QLatin1Char('\n')));

    connect(_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    _ui->buttonBox->button(QDialogButtonBox::No)->setDefault(true);
}

TlsErrorDialog::~TlsErrorDialog()
{
    delete _ui;
}

QString TlsErrorDialog::describeCertificate(const QSslCertificate &certificate)
{
    const auto field = [](const QStringList &values) { return values.isEmpty() ? tr("&lt;not specified&gt;") : joined(values); };
    const auto digest = [&certificate](QCryptographicHash::Algorithm algorithm) {
        return Utility::escape(QString::fromLatin1(certificate.digest(algorithm).toHex()));
    };
    // One call for all values: a value that reads like "%2" is not filled in again.
    return tr("<div id=\"cert\"><h3>with Certificate %1</h3><div id=\"ccert\"><p>Organization: %2<br/>Unit: %3<br/>Country: %4</p><p>Fingerprint "
              "(MD5): <tt>%5</tt><br/>Fingerprint (SHA1): <tt>%6</tt><br/>Fingerprint (SHA256): <tt>%7</tt><br/><br/>Effective Date: "
              "%8<br/>Expiration Date: %9</div><h3>Issuer: %10</h3><div id=\"issuer\"><p>Organization: %11<br/>Unit: %12<br/>Country: "
              "%13</p></div></div>")
        .arg(joined(certificate.subjectInfo(QSslCertificate::CommonName)), field(certificate.subjectInfo(QSslCertificate::Organization)),
            field(certificate.subjectInfo(QSslCertificate::OrganizationalUnitName)), field(certificate.subjectInfo(QSslCertificate::CountryName)),
            digest(QCryptographicHash::Md5), digest(QCryptographicHash::Sha1), digest(QCryptographicHash::Sha256),
            certificate.effectiveDate().toString(), certificate.expiryDate().toString(), joined(certificate.issuerInfo(QSslCertificate::CommonName)),
            field(certificate.issuerInfo(QSslCertificate::Organization)), field(certificate.issuerInfo(QSslCertificate::OrganizationalUnitName)),
            field(certificate.issuerInfo(QSslCertificate::CountryName)));
}

}
