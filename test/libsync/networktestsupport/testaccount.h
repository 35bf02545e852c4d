#pragma once

#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>

namespace HVX {
class Account;
using AccountPtr = QSharedPointer<Account>;
}

namespace HVX::Test {

class TestCredentials;

// An account on url with fresh test credentials (returned through credentials when given); the caches of
// all such accounts live in one temporary folder of the test program.
AccountPtr makeTestAccount(const QUrl &url, TestCredentials **credentials = nullptr);

}
