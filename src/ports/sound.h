// The sounds a closure makes: a wave file, or the system's beep.
#pragma once

#include <string>

namespace popsweep {

class Sound {
public:
    virtual ~Sound() = default;
    // Starts the sound file and returns at once, without waiting for it to play:
    // it is called on the user-interface thread, once per closure. A newer sound
    // may cut one still playing short. When the file cannot be played, the
    // desktop's default event sound plays instead.
    virtual void playFile(const std::string& path) = 0;
    // The standard system beep.
    virtual void beep() = 0;
};

}  // namespace popsweep
