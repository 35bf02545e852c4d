/*
 * Takes the server's address from the user or from the global configuration and turns it into an
 * https URL. Both sources end up in the same text field, which validateInput and userProvidedUrl
 * read. The validator parses the text just as userProvidedUrl does, so what counts as acceptable
 * and what is returned rest on the same reading of the input.
 */
#include "newwizard/pages/serverurlsetupwizardpage.h"

#include "ui_serverurlsetupwizardpage.h"

#include "policies/globalconfig.h"
#include "theme/theme.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QValidator>

namespace {

QUrl parse(const QString &text)
{
    // The working directory is left empty, so typed text is not looked up as a file relative to
    // some folder.
    return QUrl::fromUserInput(text, QString(), QUrl::UserInputResolutionOptions());
}

// A bare host name is an http URL to the parser; the client speaks https only.
QString fixedUp(const QString &text)
{
    // For example, "box:8080" is read as http on port 8080 and becomes https on 8080: only the
    // scheme changes. An http typed in full is changed too, while other schemes stay.
    QUrl url = parse(text);
    if (url.scheme() == QLatin1String("http")) {
        url.setScheme(QStringLiteral("https"));
    }
    return url.toString();
}

// Lets the user type anything; only an address with a host is acceptable.
class UrlValidator : public QValidator
{
public:
    using QValidator::QValidator;

    // Invalid is never returned, as QLineEdit would then refuse the keystroke and half-typed
    // addresses could not be entered.
    State validate(QString &input, int &) const override
    {
        if (input.isEmpty()) {
            return Intermediate;
        }
        const QUrl url = parse(input);
        // A valid URL may lack a host: an absolute file path, for instance, is parsed as a file
        // URL and stays Intermediate.
        if (!url.isValid() || url.host(QUrl::FullyDecoded).isEmpty()) {
            return Intermediate;
        }
        return Acceptable;
    }

    void fixup(QString &input) const override { input = fixedUp(input); }
};

}

namespace HVX::Wizard {

ServerUrlSetupWizardPage::ServerUrlSetupWizardPage(const QUrl &serverUrl)
    : _ui(new ::Ui::ServerUrlSetupWizardPage)
{
    _ui->setupUi(this);

    // The hidden field still carries the preset, so the methods below need no special case for it.
    if (const QUrl preset = GlobalConfig::serverUrl(); preset.isValid()) {
        _ui->urlLineEdit->setText(preset.toString());
        _ui->urlLineEdit->hide();
        _ui->serverUrlLabel->hide();
    } else {
        _ui->urlLineEdit->setText(serverUrl.toString());
        // Focus is set when the page is shown, since the constructor runs before the page is on
        // screen.
        connect(this, &AbstractSetupWizardPage::pageDisplayed, this, [this] { _ui->urlLineEdit->setFocus(Qt::OtherFocusReason); });
    }

    _ui->logoLabel->setText(QString());
    _ui->logoLabel->setPixmap(Theme::instance()->wizardHeaderLogo().pixmap(200, 200));
    _ui->logoLabel->setAccessibleName(tr("%1 logo").arg(Theme::instance()->appNameGUI()));

    _ui->urlLineEdit->setValidator(new UrlValidator(_ui->urlLineEdit));
    connect(_ui->urlLineEdit, &QLineEdit::textChanged, this, &AbstractSetupWizardPage::contentChanged);
}

ServerUrlSetupWizardPage::~ServerUrlSetupWizardPage()
{
    delete _ui;
}

bool ServerUrlSetupWizardPage::validateInput() const
{
    return _ui->urlLineEdit->hasAcceptableInput();
}

QUrl ServerUrlSetupWizardPage::userProvidedUrl() const
{
    // The text is fixed up again because QLineEdit calls the validator's fixup only for input that
    // is not acceptable. A bare host name is acceptable already and would otherwise stay http.
    return parse(fixedUp(_ui->urlLineEdit->text()));
}

void ServerUrlSetupWizardPage::keyPressEvent(QKeyEvent *event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. With input that is not
    // acceptable, neither requests the next page.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && validateInput()) {
        Q_EMIT requestNext();
    }
    AbstractSetupWizardPage::keyPressEvent(event);
}

}
