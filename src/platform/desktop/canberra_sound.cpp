#include "platform/desktop/canberra_sound.h"

#include <canberra.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace popsweep {
namespace {

using std::chrono::milliseconds;

std::uint32_t LittleEndian32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

bool ReadExactlyAt(int fd, unsigned char* buffer, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// The playing time of a RIFF/WAVE file: the data chunk's bytes over the format's byte rate.
std::optional<milliseconds> WaveLength(int fd, off_t fileSize) {
    unsigned char riff[12];
    if (!ReadExactlyAt(fd, riff, sizeof riff, 0)) return std::nullopt;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }

    std::uint32_t byteRate = 0;
    off_t at = sizeof riff;
    // Bounded, so that a file of endless tiny chunks cannot keep us reading.
    for (int chunks = 0; chunks < 64 && at + 8 <= fileSize; ++chunks) {
        unsigned char chunk[8];
        if (!ReadExactlyAt(fd, chunk, sizeof chunk, at)) return std::nullopt;
        const std::uint32_t size = LittleEndian32(chunk + 4);
        const off_t body = at + off_t(sizeof chunk);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[16];
            if (size < sizeof format || !ReadExactlyAt(fd, format, sizeof format, body)) {
                return std::nullopt;
            }
            byteRate = LittleEndian32(format + 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (byteRate == 0) return std::nullopt;
            // A header written while recording may claim more than the file holds
            // (0xFFFFFFFF); only what is there will play.
            const std::uint64_t bytes =
                std::min<std::uint64_t>(size, std::uint64_t(fileSize - body));
            return milliseconds((bytes * 1000 + byteRate - 1) / byteRate);
        }
        at = body + off_t(size) + off_t(size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

// libcanberra behind the SoundBackend seam. Its completion callback arrives on the sound
// system's own thread (or inside ca_context_cancel), and the ALSA driver can report one
// sound twice when a cancel races with its natural end; so completions go through a table
// of the sounds still awaited, and each is delivered at most once.
class LibCanberraBackend final : public SoundBackend {
public:
    ~LibCanberraBackend() override { close(); }

    PlayStart play(const SoundRequest& request, std::uint32_t id, Finished finished) override {
        if (!open()) return PlayStart::NoSound;

        ca_proplist* props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS) return PlayStart::NoSound;
        ca_proplist_sets(props,
                         request.kind == SoundRequest::Kind::File ? CA_PROP_MEDIA_FILENAME
                                                                  : CA_PROP_EVENT_ID,
                         request.name.c_str());
        ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Pop-up window closed");

        {
            // Registered first: a short sound can end before ca_context_play_full returns.
            std::lock_guard lock(mutex_);
            pending_[id] = std::move(finished);
        }
        const int rc = ca_context_play_full(context_, id, props, &OnFinished, this);
        ca_proplist_destroy(props);
        if (rc == CA_SUCCESS) return PlayStart::Started;

        {
            std::lock_guard lock(mutex_);
            pending_.erase(id);
        }
        switch (rc) {
        case CA_ERROR_CORRUPT:
        case CA_ERROR_NOTSUPPORTED:
        case CA_ERROR_TOOBIG:
            return PlayStart::Unplayable;
        case CA_ERROR_DISCONNECTED:
        case CA_ERROR_STATE:
            // The sound server went away; a fresh context may find it again next time.
            close();
            return PlayStart::NoSound;
        default:
            // CA_ERROR_NOTFOUND lands here too: the file was just found readable, so it
            // is the output device that is missing.
            return PlayStart::NoSound;
        }
    }

    void cancel(std::uint32_t id) override {
        if (context_ != nullptr) ca_context_cancel(context_, id);
        // PulseAudio never reports a stream that ended before play returned; forget it.
        std::lock_guard lock(mutex_);
        pending_.erase(id);
    }

private:
    bool open() {
        if (context_ != nullptr) return true;
        ca_context* context = nullptr;
        if (ca_context_create(&context) != CA_SUCCESS) return false;
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "PopSweep Zavere",
                                CA_PROP_APPLICATION_ID, "popsweep-zavere", nullptr);
        // A failed open (no driver, no server) is not remembered: the program may start
        // at login before the sound server does.
        if (ca_context_open(context) != CA_SUCCESS) {
            ca_context_destroy(context);
            return false;
        }
        context_ = context;
        return true;
    }

    void close() {
        // Destroying reports every sound still playing, through OnFinished.
        if (context_ != nullptr) ca_context_destroy(context_);
        context_ = nullptr;
    }

    static void OnFinished(ca_context*, std::uint32_t id, int, void* self) {
        static_cast<LibCanberraBackend*>(self)->finish(id);
    }

    void finish(std::uint32_t id) {
        Finished finished;
        {
            std::lock_guard lock(mutex_);
            const auto it = pending_.find(id);
            if (it == pending_.end()) return;
            finished = std::move(it->second);
            pending_.erase(it);
        }
        finished();
    }

    std::mutex mutex_;
    std::unordered_map<std::uint32_t, Finished> pending_;  // guarded by mutex_
    ca_context* context_ = nullptr;  // used on the player thread only
};

}  // namespace

// What the caller, the player thread and the sound system's completions share. The
// completions hold it too, since one may come after the player has gone.
struct CanberraSound::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::string> next;  // the newest file asked for, not yet started
    bool stopping = false;
    std::uint32_t current = 0;        // the sound playing; 0 for none
    bool currentEnded = false;        // its end has been reported
    std::chrono::steady_clock::time_point stopAt;  // when it is stopped if it has not ended
};

SoundFileProbe ProbeSoundFile(const std::string& path) {
    SoundFileProbe probe;
    if (path.empty()) return probe;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return probe;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        probe.readable = true;
        probe.waveLength = WaveLength(fd, st.st_size);
    }
    ::close(fd);
    return probe;
}

CanberraSound::CanberraSound(std::function<void()> beep)
    : CanberraSound(std::move(beep), std::make_unique<LibCanberraBackend>()) {}

CanberraSound::CanberraSound(std::function<void()> beep, std::unique_ptr<SoundBackend> backend,
                             SoundWaitLimits limits)
    : beep_(std::move(beep)),
      backend_(std::move(backend)),
      limits_(limits),
      shared_(std::make_shared<Shared>()),
      player_([this] { runPlayer(); }) {}

CanberraSound::~CanberraSound() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    player_.join();
}

void CanberraSound::playFile(const std::string& path) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->next = path;
    }
    shared_->wake.notify_all();
}

void CanberraSound::beep() {
    if (beep_) beep_();
}

void CanberraSound::runPlayer() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    for (;;) {
        const auto due = [&] {
            return s.stopping || s.next.has_value() || (s.current != 0 && s.currentEnded);
        };
        if (s.current != 0) {
            s.wake.wait_until(lock, s.stopAt, due);
        } else {
            s.wake.wait(lock, due);
        }
        if (s.stopping) return;

        // The sound playing goes when it has ended, when a newer one is to start, and when
        // its time is up.
        if (s.current != 0) {
            const std::uint32_t id = s.current;
            const bool ended = s.currentEnded;
            if (ended || s.next || std::chrono::steady_clock::now() >= s.stopAt) {
                s.current = 0;
                if (!ended) {
                    // Unlocked: stopping may report the end from inside.
                    lock.unlock();
                    backend_->cancel(id);
                    lock.lock();
                }
            }
        }
        if (s.next && !s.stopping) {
            const std::string path = std::move(*s.next);
            s.next.reset();
            lock.unlock();
            start(path);
            lock.lock();
        }
    }
}

void CanberraSound::start(const std::string& path) {
    const SoundFileProbe probe = ProbeSoundFile(path);
    if (probe.readable) {
        const milliseconds bound =
            probe.waveLength ? *probe.waveLength + limits_.margin : limits_.unknownLength;
        const PlayStart start = play({SoundRequest::Kind::File, path}, bound);
        // With no sound at all the theme's bell could not play either.
        if (start != PlayStart::Unplayable) return;
    }
    play({SoundRequest::Kind::ThemeEvent, kFallbackSoundEvent}, limits_.unknownLength);
}

PlayStart CanberraSound::play(const SoundRequest& request, milliseconds bound) {
    const std::uint32_t id = nextId_++;
    {
        // Set before playing: a short sound can end before play returns.
        std::lock_guard lock(shared_->mutex);
        shared_->current = id;
        shared_->currentEnded = false;
        shared_->stopAt = std::chrono::steady_clock::now() + std::min(bound, limits_.cap);
    }
    // Only the end of the sound now playing counts: a late report of one stopped before
    // (a sound system may report twice) must not end it.
    const PlayStart start = backend_->play(request, id, [shared = shared_, id] {
        std::lock_guard lock(shared->mutex);
        if (shared->current != id) return;
        shared->currentEnded = true;
        shared->wake.notify_all();
    });
    if (start != PlayStart::Started) {
        std::lock_guard lock(shared_->mutex);
        if (shared_->current == id) shared_->current = 0;
    }
    return start;
}

}  // namespace popsweep
