// The sounds a closure makes: a wave file, or the system's beep.
#pragma once

#include <string>

namespace popsweep {

class Sound {
public:
    virtual ~Sound() = default;
    // Plays the sound file and returns once it has played. When the file cannot
    // be played, the desktop's default event sound plays instead.
    virtual void playFile(const std::string& path) = 0;
    // The standard system beep.
    virtual void beep() = 0;
};

}  // namespace popsweep
