#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtNetwork/QNetworkInformation>

#include <optional>

namespace HVX {

// The one view of the machine's network: reachability, metered connections and captive portals, as Qt's network
// information reports them, plus a switch that forces the captive-portal behaviour for debugging.
class HVX_GUI_EXPORT NetworkInformation : public QObject
{
    Q_OBJECT
public:
    // What the operating system reports; tests put such a state in place of Qt's back end.
    struct SystemState
    {
        QNetworkInformation::Reachability reachability = QNetworkInformation::Reachability::Online;
        bool metered = false;
        bool behindCaptivePortal = false;
    };

    // Created on first use, with the system's back end loaded once; never deleted.
    static NetworkInformation *instance();

    bool isMetered() const;
    bool isBehindCaptivePortal() const;
    bool isForcedCaptivePortal() const { return _forcedCaptivePortal; }
    void setForcedCaptivePortal(bool forced);
    bool supports(QNetworkInformation::Features features) const;

    // Tests: answers with this state instead of the back end's and signals its changes as the back end
    // would; none goes back to the back end.
    void setSystemStateForTesting(const std::optional<SystemState> &state);

Q_SIGNALS:
    void isMeteredChanged(bool isMetered);
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    void isBehindCaptivePortalChanged(bool state);

private Q_SLOTS:
    void slotIsBehindCaptivePortalChanged(bool state);

private:
    NetworkInformation() = default;
    bool systemCaptivePortal() const;
    bool systemMetered() const;
    QNetworkInformation::Reachability systemReachability() const;

    static NetworkInformation *_instance;
    bool _forcedCaptivePortal = false;
    std::optional<SystemState> _testState;
};

}
