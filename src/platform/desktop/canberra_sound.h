// The closure sound on the Linux desktop: a sound file (or the theme's bell) through
// libcanberra, played on a thread of its own while the caller goes on; the beep comes
// from X11.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ports/sound.h"

namespace popsweep {

// What the sound system is asked to play: a file, or an event of the desktop's sound theme.
struct SoundRequest {
    enum class Kind { File, ThemeEvent };
    Kind kind = Kind::File;
    std::string name;  // the file's path, or the event id

    bool operator==(const SoundRequest&) const = default;
};

enum class PlayStart {
    Started,     // playing; the end will be reported
    Unplayable,  // this sound cannot be decoded or found; another one may still play
    NoSound,     // nothing can play: no sound server, no device, sounds switched off
};

// The sound system under CanberraSound: libcanberra in the program, a scripted fake in the
// tests, so that the playing and stopping can be checked without audio. CanberraSound calls
// it from its player thread only.
class SoundBackend {
public:
    using Finished = std::function<void()>;
    virtual ~SoundBackend() = default;

    // Starts `request` under `id`. Only after Started is `finished` called: when the sound
    // ends, fails or is cancelled, on any thread, possibly before play() returns. A sound
    // system may also call it twice or never; the caller copes with both.
    virtual PlayStart play(const SoundRequest& request, std::uint32_t id, Finished finished) = 0;
    // Stops sound `id` if it is still playing. May call its `finished` from inside.
    virtual void cancel(std::uint32_t id) = 0;
};

// How long a sound is given to report its end before it is stopped, so that one that
// never reports it (a stuck sound server) does not linger: a wave file's own length plus
// a margin for the server's start-up and buffering, and a fixed bound for sounds whose
// length we do not know (theme events, other formats).
struct SoundWaitLimits {
    std::chrono::milliseconds margin{2000};
    std::chrono::milliseconds unknownLength{10000};
    // The longest any one closure sound may play; a longer wave file is cut here.
    std::chrono::milliseconds cap{30000};
};

// What playFile learns of a file before handing it to the sound system.
struct SoundFileProbe {
    bool readable = false;  // a regular file this process can open for reading
    std::optional<std::chrono::milliseconds> waveLength;  // from a RIFF/WAVE header
};
SoundFileProbe ProbeSoundFile(const std::string& path);

// The theme event that stands in for a file that cannot be played.
inline constexpr const char* kFallbackSoundEvent = "bell-window-system";

// Everything that can take time (probing the file, reaching the sound server, starting
// the sound, stopping it) happens on a player thread of its own, so playFile returns at
// once. One closure sound plays at a time: a newer one stops the one still playing, and
// of several asked for while the player is busy only the newest is played.
class CanberraSound : public Sound {
public:
    // Plays through libcanberra; the context is opened at the first sound.
    explicit CanberraSound(std::function<void()> beep);
    CanberraSound(std::function<void()> beep, std::unique_ptr<SoundBackend> backend,
                  SoundWaitLimits limits = {});
    // Waits for the player to finish what it is doing; a sound asked for and not yet
    // started is dropped, and one still playing ends with the backend.
    ~CanberraSound() override;
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    void playFile(const std::string& path) override;
    void beep() override;

private:
    struct Shared;

    void runPlayer();
    void start(const std::string& path);
    PlayStart play(const SoundRequest& request, std::chrono::milliseconds bound);

    std::function<void()> beep_;
    std::unique_ptr<SoundBackend> backend_;  // used on the player thread only
    SoundWaitLimits limits_;
    std::uint32_t nextId_ = 1;               // used on the player thread only
    std::shared_ptr<Shared> shared_;
    std::thread player_;                     // last: it starts once the rest is ready
};

}  // namespace popsweep
