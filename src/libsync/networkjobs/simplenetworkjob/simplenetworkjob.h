#pragma once

#include "abstractnetworkjob/abstractnetworkjob.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <memory>

namespace HVX {

// A request of any verb with an optional body, plus hooks that see every reply of the job.
class HVX_SYNC_EXPORT SimpleNetworkJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    using UrlQuery = QList<std::pair<QString, QString>>;
    using ReplyHook = std::function<void(QNetworkReply *)>;

    SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QByteArray &&requestBody,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
        std::unique_ptr<QIODevice> requestBody, const QNetworkRequest &request = {}, QObject *parent = nullptr);
    SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const UrlQuery &arguments,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QJsonObject &arguments,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QNetworkRequest &request,
        QObject *parent = nullptr);
    SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QObject *parent = nullptr);
    ~SimpleNetworkJob() override;

    void start() override;
    void addNewReplyHook(ReplyHook &&hook);

    // The form encoding of pairs: every byte other than letters, digits and "-._~" percent-escaped.
    static QByteArray formEncoded(const UrlQuery &pairs);

protected:
    void newReplyHook(QNetworkReply *reply) override;
    void finished() override;

private:
    void setBodyBytes(QByteArray &&body);

    QNetworkRequest _request;
    QByteArray _verb;
    QByteArray _body;
    std::unique_ptr<QIODevice> _device;
    QList<ReplyHook> _replyHooks;
};

}
