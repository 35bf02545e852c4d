#pragma once

#include "creds/abstractcredentials.h"

namespace HVX::Test {

// Basic credentials of a test-server user, with a refresh that the test drives by hand.
class TestCredentials : public AbstractCredentials
{
    Q_OBJECT
public:
    TestCredentials(const QString &user = QStringLiteral("alice"), const QString &token = QStringLiteral("alice-token"));

    AccessManager *createAM() const override;
    bool ready() const override { return true; }
    void fetchFromKeychain() override;
    void restartOauth() override { }
    void checkCredentials(QNetworkReply *reply) override;
    void persist() override { }
    void invalidateToken() override { }
    void forgetSensitiveData() override { }

    // A refused request starts a refresh that waits for finishRefresh or failRefresh.
    void setRefreshOnAuthenticationError(bool refresh) { _refreshOnAuthenticationError = refresh; }
    bool refreshing() const { return _refreshing; }
    void finishRefresh();
    void failRefresh();
    void setToken(const QString &token) { _token = token; }

private:
    QString _user;
    QString _token;
    bool _refreshOnAuthenticationError = false;
    bool _refreshing = false;
};

}
