/*
 * Gives the program a single view of the network state by placing a thin layer over Qt's network
 * information. Queries and change signals come from Qt's back end, unless a test state replaces
 * it; the back end's signals are then held back. The captive-portal answer additionally combines
 * the system's report with a forced flag, and its signal is meant to follow that combined answer.
 * Without a loaded back end the queries fall back to neutral answers.
 */
#include "networkinformation/networkinformation.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcNetInfo, "gui.netinfo", QtInfoMsg)

void loadQNetworkInformationBackend()
{
    const QString available = QNetworkInformation::availableBackends().join(QStringLiteral(", "));
    // Tried from the best case down: the platform's default back end, then one that knows metered
    // connections, then one that at least knows reachability. Each failure is logged, and after
    // the last one there is no instance to connect to, hence the return.
    if (!QNetworkInformation::loadDefaultBackend()) {
        qCWarning(lcNetInfo) << "Failed to load default backend of QNetworkInformation.";
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Metered)) {
            qCWarning(lcNetInfo) << "Failed to load backend of QNetworkInformation by metered feature.";
            if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
                qCWarning(lcNetInfo) << "Failed to load backend of QNetworkInformation by reachability feature.";
                qCWarning(lcNetInfo) << "Available backends:" << available;
                return;
            }
        }
    }
    auto *info = QNetworkInformation::instance();
    qCDebug(lcNetInfo) << "Loaded network information backend:" << info->backendName();
    qCDebug(lcNetInfo) << "Supported features:" << info->supportedFeatures();
    qCDebug(lcNetInfo) << "Available backends:" << available;
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [info](QNetworkInformation::Reachability reachability) {
        qCInfo(lcNetInfo) << "Connection Status changed to:" << reachability << "captive portal status:" << info->isBehindCaptivePortal();
    });
}
}

namespace HVX {

NetworkInformation *NetworkInformation::_instance = nullptr;

// The back end has to be loaded before its instance is asked for, which is null until then. If
// loading fails, the object is still returned and simply never forwards a system signal.
NetworkInformation *NetworkInformation::instance()
{
    if (!_instance) {
        _instance = new NetworkInformation;
        loadQNetworkInformationBackend();
        if (auto *qni = QNetworkInformation::instance()) {
            connect(qni, &QNetworkInformation::isMeteredChanged, _instance, [](bool metered) {
                // While a test state is set, real changes of the machine's network must not mix
                // with the simulated ones.
                if (!_instance->_testState) {
                    Q_EMIT _instance->isMeteredChanged(metered);
                }
            });
            connect(qni, &QNetworkInformation::reachabilityChanged, _instance, [](QNetworkInformation::Reachability reachability) {
                if (!_instance->_testState) {
                    Q_EMIT _instance->reachabilityChanged(reachability);
                }
            });
            connect(qni, &QNetworkInformation::isBehindCaptivePortalChanged, _instance, [](bool state) {
                if (!_instance->_testState) {
                    // Goes through the slot, not straight to the signal, so that the forced flag
                    // can hold the change back.
                    _instance->slotIsBehindCaptivePortalChanged(state);
                }
            });
        }
    }
    return _instance;
}

// The three system queries share one pattern: the test state first, then Qt's back end, then a
// fallback. Without a back end, a connection counts as not metered.
bool NetworkInformation::systemMetered() const
{
    if (_testState) {
        return _testState->metered;
    }
    const auto *qni = QNetworkInformation::instance();
    return qni && qni->isMetered();
}

bool NetworkInformation::systemCaptivePortal() const
{
    if (_testState) {
        return _testState->behindCaptivePortal;
    }
    const auto *qni = QNetworkInformation::instance();
    return qni && qni->isBehindCaptivePortal();
}

QNetworkInformation::Reachability NetworkInformation::systemReachability() const
{
    if (_testState) {
        return _testState->reachability;
    }
    const auto *qni = QNetworkInformation::instance();
    // Unknown, not Disconnected, so that a missing back end is not mistaken for a lost connection.
    return qni ? qni->reachability() : QNetworkInformation::Reachability::Unknown;
}

bool NetworkInformation::isMetered() const
{
    return systemMetered();
}

// True if either source says so, which is why neither source's change alone decides whether a
// signal is due.
bool NetworkInformation::isBehindCaptivePortal() const
{
    return _forcedCaptivePortal || systemCaptivePortal();
}

bool NetworkInformation::supports(QNetworkInformation::Features features) const
{
    if (_testState) {
        // A test state carries a value for each of the three properties, so every feature asked
        // for counts as supported.
        return true;
    }
    const auto *qni = QNetworkInformation::instance();
    return qni && qni->supports(features);
}

// Setting the same value again is silent. With no system portal, switching on signals true and
// switching off signals false. With a system portal neither signals, because the combined answer
// is true throughout.
void NetworkInformation::setForcedCaptivePortal(bool forced)
{
    if (_forcedCaptivePortal == forced) {
        return;
    }
    _forcedCaptivePortal = forced;
    qCDebug(lcNetInfo) << "Switching forced captive portal to" << forced;
    // While the system reports a portal the effective state stays true either way; otherwise it follows the
    // switch, on and off.
    if (!systemCaptivePortal()) {
        Q_EMIT isBehindCaptivePortalChanged(forced);
    }
}

void NetworkInformation::slotIsBehindCaptivePortalChanged(bool state)
{
    qCDebug(lcNetInfo) << "OS signals behind captive portal changed to" << state << "forced captive portal flag:" << _forcedCaptivePortal;
    // While forced, the answer stays true whatever the system reports, so nothing is signalled. If
    // the system then finds a portal and the force is lifted, the answer is still true and again
    // no signal is due.
    if (!_forcedCaptivePortal) {
        Q_EMIT isBehindCaptivePortalChanged(state);
    }
}

void NetworkInformation::setSystemStateForTesting(const std::optional<SystemState> &state)
{
    // The old answers are taken before the swap and compared with the new ones, so only real
    // differences are signalled. The state is already replaced when the signals go out, so a
    // receiver that asks back gets the new values.
    const bool metered = systemMetered();
    const bool portal = systemCaptivePortal();
    const auto reachability = systemReachability();
    _testState = state;
    if (systemMetered() != metered) {
        Q_EMIT isMeteredChanged(systemMetered());
    }
    if (systemReachability() != reachability) {
        Q_EMIT reachabilityChanged(systemReachability());
    }
    if (systemCaptivePortal() != portal) {
        // Takes the same path as a system change, so a forced portal suppresses the simulated
        // signal too.
        slotIsBehindCaptivePortalChanged(systemCaptivePortal());
    }
}

}
