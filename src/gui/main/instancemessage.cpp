#include "main/instancemessage.h"

#include "application/application.h"
#include "ordivo/ordivoorganizer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcInstanceMessage, "gui.main", QtInfoMsg)

const QByteArray prefix = QByteArrayLiteral("MSG_PARSEOPTIONS:");

HVX::OrdivoShellRequests &installedRequests()
{
    static HVX::OrdivoShellRequests requests;
    return requests;
}
}

namespace HVX {

QByteArray InstanceMessage::encode(const QStringList &arguments)
{
    return prefix + QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> InstanceMessage::decode(const QByteArray &message)
{
    if (!message.startsWith(prefix)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(message.mid(prefix.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QStringList arguments;
    const auto array = document.array();
    for (const auto &value : array) {
        if (!value.isString()) {
            return std::nullopt;
        }
        arguments.append(value.toString());
    }
    return arguments;
}

void handleInstanceMessage(const QByteArray &message)
{
    qCInfo(lcInstanceMessage) << Q_FUNC_INFO << QString::fromUtf8(message);
    const auto arguments = InstanceMessage::decode(message);
    if (!arguments) {
        if (message.startsWith(prefix)) {
            qCWarning(lcInstanceMessage) << "Ignoring an instance message whose arguments are no list of strings";
        }
        return;
    }
    // The parser must see a program path first, also when the sender sent none.
    const auto read = readCommandLine(arguments->isEmpty() ? QStringList{QString()} : *arguments);
    if (read.outcome != ReadCommandLine::Outcome::Options) {
        qCWarning(lcInstanceMessage) << "Ignoring an instance message that asks for no action of the running instance:" << read.text;
        return;
    }
    if (read.options.show) {
        if (auto *application = Application::instance()) {
            application->showSettings();
        }
    }
    if (read.options.quit) {
        QCoreApplication::quit();
    }
    runOrdivoRequests(read.options);
}

void runOrdivoRequests(const CommandLineOptions &options)
{
    const auto &requests = installedRequests();
    const auto hand = [](const QString &option, const std::function<void(const QString &)> &installed, void (OrdivoOrganizer::*action)(const QString &)) {
        if (option.isEmpty()) {
            return;
        }
        const QString path = QDir::fromNativeSeparators(option);
        if (installed) {
            installed(path);
        } else if (auto *organizer = OrdivoOrganizer::forPath(path)) {
            (organizer->*action)(path);
        }
    };
    hand(options.openInOrdivoPath, requests.openInOrdivo, &OrdivoOrganizer::openInOrdivo);
    hand(options.ordivoPublishPath, requests.publishFromShell, &OrdivoOrganizer::publishFromShell);
}

void setOrdivoShellRequests(const OrdivoShellRequests &requests)
{
    installedRequests() = requests;
}

}
