#pragma once

#include <QtCore/QString>

namespace HVX {
class SettingsDialog;
}

namespace HVX::Screenshots {

// Walks the new-account wizard over the settings window against a TLS test server of its own: the server
// address empty and refused, the question about the server's certificate, the login page before and after a
// failed login, and the sync options plain and with the advanced settings; the wizard is cancelled at the end.
bool newAccountWizard(SettingsDialog *window, const QString &dir);

}
