#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>

#include <memory>

class QCoreApplication;

namespace HVX {

// Adapts the process to the operating system before and after the Qt application object exists.
class HVX_SYNC_EXPORT Platform : public QObject
{
    Q_OBJECT
public:
    enum Type { Gui = 0, Console = 1 };

    static std::unique_ptr<Platform> create(Type type);

    Type type() const { return _type; }

public Q_SLOTS:
    virtual void setApplication(QCoreApplication *application);
    virtual void startServices();

Q_SIGNALS:
    void requestAttention();

protected:
    explicit Platform(Type type);

private:
    Type _type;
};

}
