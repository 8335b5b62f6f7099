// Lets a long operation on the user-interface thread hand control to the event
// loop for a moment, so commands, hot keys and timers run in the middle of it.
#pragma once

namespace popsweep {

class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void yield() = 0;
};

}  // namespace popsweep
