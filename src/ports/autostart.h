// Registration of the program to start with the user's desktop session.
#pragma once

namespace popsweep {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual bool isRegistered() const = 0;
    // Registers the program so that the session starts it with "/StartUp".
    virtual bool add() = 0;
    // Removes the registration; true when none is left.
    virtual bool remove() = 0;
};

}  // namespace popsweep
