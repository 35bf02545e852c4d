#pragma once

#include "main/commandlineoptions.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace HVX {

// The message of a second start to the running instance: "MSG_PARSEOPTIONS:" and the second start's argument
// list, program path first, as a JSON array of strings, so that no argument can split into two or run together
// with another.
namespace InstanceMessage {
    QByteArray encode(const QStringList &arguments);
    // None for a message without the prefix or whose list is no array of strings.
    std::optional<QStringList> decode(const QByteArray &message);
}

// In the running instance: shows the settings window, quits or hands paths to the Ordivo integration, as the
// arguments of the message ask. A list that asks for help or the version, or that the parser refuses, does
// nothing: a message never ends the running instance but through "quit".
void handleInstanceMessage(const QByteArray &message);

// Hands the options' Ordivo paths to the organiser of the account that covers them; paths that none covers are
// dropped.
void runOrdivoRequests(const CommandLineOptions &options);
// A first start's own Ordivo paths wait this long, until the accounts are set up.
inline constexpr std::chrono::seconds StartupOrdivoRequestsDelay{10};

// Where runOrdivoRequests hands its paths, with forward slashes. By default the organiser that covers a path
// (OrdivoOrganizer::forPath) opens or publishes it there. Tests install recorders; empty functions restore the
// default.
struct OrdivoShellRequests
{
    std::function<void(const QString &path)> openInOrdivo;
    std::function<void(const QString &path)> publishFromShell;
};
void setOrdivoShellRequests(const OrdivoShellRequests &requests);

}
