// The event pump of the running program: hands the user-interface thread to
// Qt's event loop for one round of pending events.
#pragma once

#include <QCoreApplication>

#include "ports/event_pump.h"

namespace popsweep {

class QtEventPump : public EventPump {
public:
    void yield() override { QCoreApplication::processEvents(); }
};

}  // namespace popsweep
