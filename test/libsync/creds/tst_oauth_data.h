#pragma once

#include <QtCore/QString>

// The tables of the login tests; kept apart because moc cannot read raw JSON literals.
namespace HVX::Test {

extern const QString successTitle;
extern const QString successBody;
QString loginError(const QString &message);

void tokenReplyFailuresRows();
void discoveryRows();

}
