/*
 * Tests ProbeSoundFile, which decides whether a path is a readable regular file and reads a wave
 * file's playing length from its RIFF header, and CanberraSound, which plays a file without making
 * the caller wait. Wave files are built byte by byte with little-endian helpers, so any header
 * field can be set or broken on purpose. Player tests inject FakeBackend, which answers each play
 * call from a scripted Step and records every request, stop and reported end in a SoundLog shared
 * with the test. Tests wait on that log with a time limit instead of sleeping. The last test
 * drives the real library with stdout redirected to a file, to check that nothing is printed and
 * that each call returns quickly.
 */
#include "platform/desktop/canberra_sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace popsweep {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::TempDir;

// --- wave files made to measure ---------------------------------------------------

std::string U16(unsigned v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }
// Little-endian, low half first, so 0x00012345 becomes the bytes 45 23 01 00, as RIFF expects.
std::string U32(std::uint32_t v) { return U16(v & 0xffff) + U16(v >> 16); }

// Builds id, 4-byte size and body; claimedSize lets a test write a size that differs from the
// body, such as 0xffffffff for a file still being recorded.
std::string Chunk(const std::string& id, const std::string& body,
                  std::optional<std::uint32_t> claimedSize = std::nullopt) {
    std::string chunk = id + U32(claimedSize.value_or(std::uint32_t(body.size()))) + body;
    // RIFF pads an odd body to an even length without counting the pad, so Chunk("LIST", "abc")
    // states size 3 but takes 12 bytes and the next chunk starts on an even offset.
    if (body.size() % 2 != 0) chunk += '\0';
    return chunk;
}

// Format tag 1 is PCM; the byte rate normally follows from rate and block align, and passing
// byteRate breaks that link, e.g. Fmt(1, 8000, 8, 3) claims 3 bytes a second.
std::string Fmt(unsigned channels, std::uint32_t rate, unsigned bits,
                std::optional<std::uint32_t> byteRate = std::nullopt) {
    // Integer bytes per frame: 2 channels of 16 bits give 4, 1 channel of 8 bits gives 1.
    const unsigned align = channels * bits / 8;
    return Chunk("fmt ", U16(1) + U16(channels) + U32(rate) +
                             U32(byteRate.value_or(rate * align)) + U16(align) + U16(bits));
}

// The RIFF size counts the 4-byte form id plus the chunks, not the 8 bytes of "RIFF" and the size
// itself.
std::string Riff(const std::string& chunks, const std::string& form = "WAVE") {
    return "RIFF" + U32(std::uint32_t(4 + chunks.size())) + form + chunks;
}

// Silent 16-bit PCM of the given length.
std::string Wave(unsigned channels, std::uint32_t rate, milliseconds length) {
    // Multiplying before dividing keeps the count exact: stereo 44100 Hz for 500 ms gives
    // 44100*2*2*500/1000 = 88200 bytes.
    const std::size_t bytes = std::size_t(rate) * channels * 2 * length.count() / 1000;
    return Riff(Fmt(channels, rate, 16) + Chunk("data", std::string(bytes, '\0')));
}

// Runs f once and returns the elapsed steady-clock time, truncated to whole milliseconds and
// unaffected by changes to the wall clock.
template <class F>
milliseconds Timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

// --- what the player learns of a file ------------------------------------------------

TEST(ProbeSoundFile, WaveLengthFromTheHeader) {
    // A length of nullopt means the probe must find no usable wave length.
    struct Case {
        const char* what;
        std::string content;
        std::optional<milliseconds> length;
    };
    // Worked lengths: 4000 bytes at 16000 bytes/s is 250 ms; with the claimed size 0xffffffff only
    // the 4410 bytes present count, 4410/44100 s = 100 ms; 10 bytes at 3 bytes/s is 3333.3 ms,
    // rounded up to 3334.
    const Case cases[] = {
        {"mono 22050 Hz, one second", Wave(1, 22050, 1000ms), 1000ms},
        {"stereo 44100 Hz, half a second", Wave(2, 44100, 500ms), 500ms},
        {"other chunks first, one of odd size",
         Riff(Chunk("LIST", "abc") + Fmt(1, 8000, 16) + Chunk("fact", "1234") +
              Chunk("data", std::string(4000, '\0'))),
         250ms},
        {"data size larger than the file (written while recording)",
         Riff(Fmt(1, 22050, 16) + Chunk("data", std::string(4410, '\0'), 0xffffffffu)), 100ms},
        {"a part of a millisecond counts as one",
         Riff(Fmt(1, 8000, 8, 3) + Chunk("data", std::string(10, '\0'))), 3334ms},
        {"data before the format", Riff(Chunk("data", std::string(100, '\0')) + Fmt(1, 8000, 16)),
         std::nullopt},
        {"byte rate 0", Riff(Fmt(1, 8000, 16, 0) + Chunk("data", std::string(100, '\0'))),
         std::nullopt},
        {"format chunk too short", Riff(Chunk("fmt ", "12345678") + Chunk("data", "1234")),
         std::nullopt},
        {"no data chunk", Riff(Fmt(1, 8000, 16)), std::nullopt},
        {"another RIFF form", Riff(Fmt(1, 8000, 16) + Chunk("data", "1234"), "AVI "),
         std::nullopt},
        {"cut inside the header", Wave(1, 8000, 100ms).substr(0, 30), std::nullopt},
        {"not RIFF at all", "ID3\x03 some mp3 bytes", std::nullopt},
        {"empty", "", std::nullopt},
    };
    TempDir dir;
    // Every case expects readable even when nothing parses: these are all regular files, so only
    // waveLength reports whether the header made sense.
    for (const Case& c : cases) {
        // The same path is overwritten for each case, so no earlier content leaks into a later
        // probe.
        dir.write("sound", c.content);
        const SoundFileProbe probe = ProbeSoundFile(dir.file("sound"));
        EXPECT_TRUE(probe.readable) << c.what;
        EXPECT_EQ(probe.waveLength, c.length) << c.what;
    }
}

// An empty path, a missing file and a directory must all come back not readable.
TEST(ProbeSoundFile, OnlyRegularFilesAreReadable) {
    TempDir dir;
    ::mkdir(dir.file("folder").c_str(), 0755);
    for (const std::string& path : {std::string(), dir.file("missing.wav"), dir.file("folder")}) {
        EXPECT_FALSE(ProbeSoundFile(path).readable) << path;
    }
}

// Opening a FIFO for reading can block until a writer appears, so the probe runs on its own thread
// and a block shows up as a timeout instead of a hung test.
TEST(ProbeSoundFile, FifoWithoutWriterDoesNotHoldTheProgramUp) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto probe = std::async(std::launch::async, [&] { return ProbeSoundFile(fifo); });
    if (probe.wait_for(2s) != std::future_status::ready) {
        // Become the writer that a blocking open waits for, so the test ends.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // The write end opened above is what releases a reader blocked in open; the probe's result
        // is then discarded.
        probe.wait();
        // Closed only when the non-blocking open succeeded.
        if (writer >= 0) ::close(writer);
        FAIL() << "probing a FIFO blocked until a writer came";
    }
    // A FIFO is not a regular file, so it must not count as readable.
    EXPECT_FALSE(probe.get().readable);
}

// --- playing, over a scripted sound system ------------------------------------------

enum class Ending {
    Never,              // the sound system never reports the end by itself
    InsidePlay,         // reported before play() returns
    Later,              // reported from another thread after `delay`
    Twice,              // as Later, then once more
    EndsEarlierSounds,  // this one never ends; after `delay` every earlier sound reports
                        // its end (again), as a late report of a stopped sound would
};

// One Step answers each play call in order; delay is used only by Later, Twice and
// EndsEarlierSounds.
struct Step {
    PlayStart start = PlayStart::Started;
    Ending ending = Ending::Never;
    milliseconds delay{0};
};

// What the sound system was asked and told, shared between the player's thread, the
// sound system's own threads and the test; it outlives the backend.
struct Seen {
    std::vector<SoundRequest> requests;
    // The ids the player chose, index for index with requests.
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> ended;      // ends reported by the sound system
    std::vector<std::uint32_t> cancelled;  // sounds the player stopped
    // The moment of each cancel, index for index with cancelled, used to measure when a bound
    // fired.
    std::vector<std::chrono::steady_clock::time_point> cancelTimes;
    std::vector<std::string> events;       // "play 1", "cancel 1", in order
};

// Seen guarded by one mutex, with a condition variable so tests can wait for a change rather than
// poll.
class SoundLog {
public:
    // Returns a copy, so the caller reads it without the lock while other threads keep appending.
    Seen seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    template <class F>
    void change(F&& f) {
        {
            std::lock_guard lock(mutex_);
            // The lock is released before notifying, so woken waiters can take it at once; they
            // recheck their predicate under it.
            f(seen_);
        }
        changed_.notify_all();
    }
    // Waits until `done` holds; false when it has not within `limit`, so that a fault
    // fails the test instead of hanging it.
    bool waitUntil(const std::function<bool(const Seen&)>& done, milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        // The predicate form ignores spurious wakeups and returns the predicate's last value when
        // the limit runs out.
        return changed_.wait_for(lock, limit, [&] { return done(seen_); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Seen seen_;
};

class FakeBackend : public SoundBackend {
public:
    FakeBackend(std::vector<Step> script, std::shared_ptr<SoundLog> log)
        : script_(std::move(script)), log_(std::move(log)) {}
    // Joining the delayed-end threads keeps any of them from calling into the player after the
    // backend is gone.
    ~FakeBackend() override {
        for (std::thread& t : threads_) t.join();
    }

    PlayStart play(const SoundRequest& request, std::uint32_t id, Finished finished) override {
        std::size_t n = 0;
        log_->change([&](Seen& s) {
            s.requests.push_back(request);
            s.ids.push_back(id);
            s.events.push_back("play " + std::to_string(id));
            // n is the 1-based number of this call, read under the log's lock.
            n = s.requests.size();
        });
        // Calls past the end of the script answer NoSound: with a one-step script the second play
        // gets NoSound, and with an empty script every play does.
        const Step step = n <= script_.size() ? script_[n - 1] : Step{PlayStart::NoSound};
        // A sound that did not start keeps no end callback, so a later cancel of its id only gets
        // logged.
        if (step.start != PlayStart::Started) return step.start;
        // The closure holds its own shared_ptr, so the log stays alive for ends delivered from
        // other threads.
        const auto log = log_;
        // Logged once delivered, so that a test that sees the end knows the player has it.
        const Finished end = [log, id, finished] {
            finished();
            log->change([&](Seen& s) { s.ended.push_back(id); });
        };
        switch (step.ending) {
        case Ending::Never:
            // Kept so that cancel can deliver the end, as the sound never reports it by itself.
            playing_[id] = end;
            break;
        case Ending::InsidePlay:
            // The end arrives on the caller's thread, before play returns Started.
            end();
            break;
        case Ending::Later:
        case Ending::Twice:
            // The thread gets its own copies of end and step; the destructor joins it.
            threads_.emplace_back([end, step] {
                std::this_thread::sleep_for(step.delay);
                end();
                if (step.ending == Ending::Twice) end();
            });
            break;
        case Ending::EndsEarlierSounds:
            // The copy is taken before this sound's end is appended, so only earlier sounds
            // re-report, including ones already stopped.
            threads_.emplace_back([earlier = everyEnd_, step] {
                std::this_thread::sleep_for(step.delay);
                for (const Finished& f : earlier) f();
            });
            // The new sound itself stays stoppable through cancel.
            playing_[id] = end;
            break;
        }
        // Every started sound's end is kept here for a later EndsEarlierSounds step.
        everyEnd_.push_back(end);
        return PlayStart::Started;
    }

    // Like libcanberra, a stopped sound reports its end from inside.
    void cancel(std::uint32_t id) override {
        // Every cancel is logged, even of an id that is unknown or has already ended.
        log_->change([&](Seen& s) {
            s.cancelled.push_back(id);
            s.cancelTimes.push_back(std::chrono::steady_clock::now());
            s.events.push_back("cancel " + std::to_string(id));
        });
        const auto it = playing_.find(id);
        // Sounds that ended by themselves or never started are not in playing_, so nothing more
        // happens.
        if (it == playing_.end()) return;
        const Finished end = it->second;
        // Erased before the end is delivered, so a second cancel of the same id is only logged.
        playing_.erase(it);
        // The end is delivered on the cancelling thread, from inside cancel.
        end();
    }

private:
    std::vector<Step> script_;
    std::shared_ptr<SoundLog> log_;
    std::map<std::uint32_t, Finished> playing_;
    std::vector<Finished> everyEnd_;
    std::vector<std::thread> threads_;
};

// The theme-event request the player falls back to when a file cannot be played.
const SoundRequest kBell{SoundRequest::Kind::ThemeEvent, kFallbackSoundEvent};

SoundRequest FileRequest(const std::string& path) { return {SoundRequest::Kind::File, path}; }

// Each test gets a 100 ms wave, a three-second wave and a text file that no decoder accepts.
class CanberraSoundTest : public testing::Test {
protected:
    CanberraSoundTest() {
        dir.write("close.wav", Wave(1, 8000, 100ms));
        dir.write("three.wav", Wave(1, 8000, 3000ms));
        dir.write("notes.txt", "not a sound");
    }

    void Make(std::vector<Step> script, SoundWaitLimits limits) {
        // The old player and its backend are destroyed first, joining their threads, before a
        // fresh log replaces the one they write to.
        sound.reset();
        log = std::make_shared<SoundLog>();
        sound = std::make_unique<CanberraSound>(
            [this] { ++beeps; }, std::make_unique<FakeBackend>(std::move(script), log), limits);
    }

    // Until the sound system has been asked for `count` sounds.
    bool WaitForRequests(std::size_t count) {
        return log->waitUntil([count](const Seen& s) { return s.requests.size() >= count; });
    }

    TempDir dir;
    int beeps = 0;
    std::shared_ptr<SoundLog> log;
    // Declared last, so it is destroyed before log and dir.
    std::unique_ptr<CanberraSound> sound;
};

// Bounds far from every delay below, so that a sound stopped at its bound shows.
const SoundWaitLimits kLongBounds{5000ms, 10000ms, 30000ms};

// Twenty pop-ups with a three-second sound must not hold the program for a minute: the
// caller goes on at once while the sound plays.
TEST_F(CanberraSoundTest, PlayFileReturnsBeforeTheSoundHasPlayed) {
    // Never, so the sound would only end if the player stopped it.
    Make({{PlayStart::Started, Ending::Never}}, kLongBounds);
    sound->playFile(dir.file("three.wav"));
    // Taken the moment playFile returns.
    const Seen atReturn = log->seen();
    EXPECT_TRUE(atReturn.ended.empty() && atReturn.cancelled.empty())
        << "playFile came back only after the sound was over";

    ASSERT_TRUE(WaitForRequests(1));
    const Seen later = log->seen();
    EXPECT_EQ(later.requests, std::vector{FileRequest(dir.file("three.wav"))});
    EXPECT_TRUE(later.ended.empty());
    EXPECT_TRUE(later.cancelled.empty()) << "the sound is left to play";
}

TEST_F(CanberraSoundTest, ANewSoundCutsTheOneStillPlaying) {
    Make({{PlayStart::Started, Ending::Never}, {PlayStart::Started, Ending::Never}}, kLongBounds);
    sound->playFile(dir.file("three.wav"));
    ASSERT_TRUE(WaitForRequests(1));
    sound->playFile(dir.file("close.wav"));
    ASSERT_TRUE(WaitForRequests(2));
    // Destroying the player here means the event list below also shows that teardown stopped
    // neither sound.
    sound.reset();

    const Seen seen = log->seen();
    EXPECT_EQ(seen.requests, (std::vector{FileRequest(dir.file("three.wav")),
                                          FileRequest(dir.file("close.wav"))}));
    ASSERT_EQ(seen.ids.size(), 2u);
    EXPECT_NE(seen.ids[0], seen.ids[1]) << "each sound needs its own id to be stopped by";
    const std::string first = std::to_string(seen.ids[0]);
    const std::string second = std::to_string(seen.ids[1]);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"play " + first, "cancel " + first,
                                                     "play " + second}));
}

TEST_F(CanberraSoundTest, ManyClosuresInARowEndWithTheNewestSound) {
    // Twenty sounds that never end by themselves, so each must be stopped explicitly.
    std::vector<Step> script(20, Step{PlayStart::Started, Ending::Never});
    Make(script, kLongBounds);
    for (int i = 0; i < 20; ++i) {
        dir.write("sound" + std::to_string(i) + ".wav", Wave(1, 8000, 3000ms));
        sound->playFile(dir.file("sound" + std::to_string(i) + ".wav"));
    }
    const SoundRequest newest = FileRequest(dir.file("sound19.wav"));
    // Waits until the newest file is the latest request.
    ASSERT_TRUE(log->waitUntil(
        [&](const Seen& s) { return !s.requests.empty() && s.requests.back() == newest; }));
    sound.reset();

    // Sounds asked for while an older one was starting may be skipped; every one that
    // started was stopped by the next, and the newest plays on.
    const Seen seen = log->seen();
    // The newest file is asked for exactly once.
    EXPECT_EQ(std::count(seen.requests.begin(), seen.requests.end(), newest), 1);
    // Every id but the last was stopped, in play order; the newest never was.
    EXPECT_EQ(seen.cancelled, std::vector(seen.ids.begin(), seen.ids.end() - 1));
}

TEST_F(CanberraSoundTest, ASoundThatEndedIsNotStopped) {
    struct Case {
        const char* what;
        Ending ending;
        std::size_t ends;
    };
    const Case cases[] = {
        {"ended before play returned", Ending::InsidePlay, 1},
        {"ended later on another thread", Ending::Later, 1},
        {"end reported twice", Ending::Twice, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second sound ends inside play, so it never needs stopping either.
        Make({{PlayStart::Started, c.ending, 100ms}, {PlayStart::Started, Ending::InsidePlay}},
             kLongBounds);
        sound->playFile(dir.file("close.wav"));
        // Waits for every expected end; Twice needs both reports.
        ASSERT_TRUE(log->waitUntil([&](const Seen& s) { return s.ended.size() >= c.ends; }));
        sound->playFile(dir.file("close.wav"));
        ASSERT_TRUE(WaitForRequests(2));
        sound.reset();
        // No sound is stopped after it has ended, however often its end arrived.
        EXPECT_TRUE(log->seen().cancelled.empty());
    }
}

TEST_F(CanberraSoundTest, ASoundThatNeverReportsItsEndIsStoppedAtItsBound) {
    // A wave file is given its length plus the margin (at most the cap); a sound of
    // unknown length the fixed bound. The bounds are 600 ms apart.
    const SoundWaitLimits limits{200ms, 900ms, 1500ms};
    // Sixty seconds, long enough that the cap must apply.
    dir.write("long.wav", Wave(1, 8000, 60000ms));
    struct Case {
        std::string path;
        SoundRequest played;
        milliseconds bound;
    };
    // Read as margin 200, fixed bound 900, cap 1500: close.wav gets 100 + 200 = 300 ms; notes.txt
    // and the bell have no wave length and get 900 ms; long.wav gets 60000 + 200, capped at 1500
    // ms.
    const Case cases[] = {
        {dir.file("close.wav"), FileRequest(dir.file("close.wav")), 300ms},
        {dir.file("notes.txt"), FileRequest(dir.file("notes.txt")), 900ms},
        {dir.file("missing.wav"), kBell, 900ms},
        {dir.file("long.wav"), FileRequest(dir.file("long.wav")), 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Make({{PlayStart::Started, Ending::Never}}, limits);
        const auto asked = std::chrono::steady_clock::now();
        sound->playFile(c.path);
        // The first cancel marks the moment the bound fired.
        ASSERT_TRUE(log->waitUntil([](const Seen& s) { return !s.cancelled.empty(); }));
        const Seen seen = log->seen();
        const auto took =
            std::chrono::duration_cast<milliseconds>(seen.cancelTimes[0] - asked);
        EXPECT_GE(took, c.bound);
        // One second of slack for thread scheduling above the bound.
        EXPECT_LT(took, c.bound + 1000ms);
        EXPECT_EQ(seen.requests, std::vector{c.played});
        // Only the one sound was asked for and it alone was stopped.
        EXPECT_EQ(seen.cancelled, seen.ids);
    }
}

TEST_F(CanberraSoundTest, TheLateEndOfAStoppedSoundDoesNotEndTheNextOne) {
    const SoundWaitLimits limits{200ms, 600ms, 5000ms};
    // The first sound is stopped by the second; 100 ms later the backend re-reports the first
    // sound's end, which must not count as the second's end.
    Make({{PlayStart::Started, Ending::Never},
          {PlayStart::Started, Ending::EndsEarlierSounds, 100ms}},
         limits);
    sound->playFile(dir.file("notes.txt"));
    ASSERT_TRUE(WaitForRequests(1));
    sound->playFile(dir.file("notes.txt"));
    // The second sound still runs to its bound and is stopped there.
    ASSERT_TRUE(log->waitUntil([](const Seen& s) { return s.cancelled.size() >= 2; }, 5s));
    const Seen seen = log->seen();
    // Both stopped: the first by the new sound, the second at its 600 ms bound.
    EXPECT_EQ(seen.cancelled, seen.ids);
}

TEST_F(CanberraSoundTest, FileThatCannotPlayGivesTheThemeBell) {
    ::mkdir(dir.file("folder").c_str(), 0755);
    struct Case {
        std::string path;
        std::vector<Step> script;
        std::vector<SoundRequest> played;
    };
    // Starts and reports its end at once, so no stop is involved.
    const Step ends{PlayStart::Started, Ending::InsidePlay};
    const Step unplayable{PlayStart::Unplayable};
    // Missing, empty and directory paths go straight to the bell without asking for the file;
    // notes.txt is tried and then replaced by the bell.
    const Case cases[] = {
        {dir.file("missing.wav"), {ends}, {kBell}},
        {"", {ends}, {kBell}},
        {dir.file("folder"), {ends}, {kBell}},
        // The sound system could not decode it.
        {dir.file("notes.txt"), {unplayable, ends}, {FileRequest(dir.file("notes.txt")), kBell}},
        // Nothing else is tried once the bell fails too.
        {dir.file("notes.txt"),
         {unplayable, unplayable},
         {FileRequest(dir.file("notes.txt")), kBell}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Make(c.script, kLongBounds);
        sound->playFile(c.path);
        // Waits for as many requests as the case expects.
        ASSERT_TRUE(WaitForRequests(c.played.size()));
        sound.reset();
        EXPECT_EQ(log->seen().requests, c.played);
    }
    EXPECT_EQ(beeps, 0) << "the beep is a different setting, never a stand-in";
}

TEST_F(CanberraSoundTest, FileTheUserMayNotReadGivesTheThemeBell) {
    // Root reads everything; the question is asked as an ordinary user.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string readable = dir.file("close.wav");
    const std::string closed = dir.file("closed.wav");
    dir.write("closed.wav", Wave(1, 8000, 100ms));
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    // No read permission for anyone; only root would get past it.
    ASSERT_EQ(::chmod(closed.c_str(), 0200), 0);

    const std::string seen = test::RunWithoutRoot([&] {
        std::string out;
        for (const std::string& path : {readable, closed}) {
            Make({{PlayStart::Started, Ending::InsidePlay}}, kLongBounds);
            sound->playFile(path);
            // Recorded as text, so a missing request shows in the comparison below.
            if (!WaitForRequests(1)) out += "nothing played\n";
            sound.reset();
            for (const SoundRequest& r : log->seen().requests) {
                out += (r.kind == SoundRequest::Kind::File ? "file " : "event ") + r.name + "\n";
            }
        }
        return out;
    });
    // The readable file plays as itself; the unreadable one is replaced by the bell event.
    EXPECT_EQ(seen, "file " + readable + "\nevent " + kFallbackSoundEvent + "\n");
}

// With NoSound on the first request, the second scripted step must never be used.
TEST_F(CanberraSoundTest, NothingElseIsTriedWhenNoSoundCanPlay) {
    struct Case {
        std::string path;
        SoundRequest played;
    };
    const Case cases[] = {
        {dir.file("close.wav"), FileRequest(dir.file("close.wav"))},
        {dir.file("missing.wav"), kBell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The second step would start a sound if anything were tried after NoSound.
        Make({{PlayStart::NoSound}, {PlayStart::Started, Ending::InsidePlay}}, kLongBounds);
        sound->playFile(c.path);
        ASSERT_TRUE(WaitForRequests(1));
        sound.reset();
        const Seen seen = log->seen();
        EXPECT_EQ(seen.requests, std::vector{c.played});
        // Nothing started, so nothing was stopped.
        EXPECT_TRUE(seen.cancelled.empty());
    }
    EXPECT_EQ(beeps, 0);
}

// The empty script makes any play answer NoSound, but none may happen at all.
TEST_F(CanberraSoundTest, BeepIsTheInjectedBell) {
    Make({}, kLongBounds);
    sound->beep();
    sound->beep();
    sound.reset();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(log->seen().requests.empty()) << "the beep plays nothing through the sound system";
}

// --- the real libcanberra on this machine ------------------------------------------

// Whatever this machine has (no sound device on a build server, a sound server on a
// desktop), every call comes back well inside the time a hang would take (the bounds are
// the length plus 2 s for the wave file and 10 s for the bell) and nothing reaches stdout.
TEST(CanberraSoundOnThisMachine, ComesBackPromptlyAndPrintsNothing) {
    // Runs the real library with default limits.
    TempDir dir;
    dir.write("close.wav", Wave(1, 8000, 100ms));
    // Starts with RIFF but has no header that decodes.
    dir.write("garbage.wav", "RIFF but nothing that decodes");
    dir.write("stdout", "");

    // Flushed first, so earlier buffered output goes to the real stdout, not the capture.
    std::fflush(stdout);
    // The real stdout is saved so it can be put back on descriptor 1 afterwards.
    const int savedStdout = ::dup(1);
    ASSERT_GE(savedStdout, 0);
    // O_CLOEXEC keeps the capture descriptor out of any process started meanwhile.
    const int capture = ::open(dir.file("stdout").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(capture, 0);
    ::dup2(capture, 1);
    ::close(capture);

    int beeps = 0;
    std::vector<std::pair<std::string, milliseconds>> took;
    const milliseconds whole = Timed([&] {
        // Construction and destruction fall inside the whole timing as well.
        CanberraSound sound([&] { ++beeps; });
        for (const std::string& path :
             {dir.file("close.wav"), dir.file("missing.wav"), dir.file("garbage.wav"),
              dir.file("close.wav")}) {
            // Each call is timed on its own.
            took.emplace_back(path, Timed([&] { sound.playFile(path); }));
        }
    });

    // Output the library buffered must reach the capture file before descriptor 1 is restored.
    std::fflush(stdout);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);

    // Each call must return well before any bound could expire.
    for (const auto& [path, time] : took) EXPECT_LT(time, 1500ms) << path;
    EXPECT_LT(whole, 5000ms) << "including opening and closing the sound context";
    // The capture file must stay empty.
    EXPECT_EQ(dir.read("stdout"), "");
    EXPECT_EQ(beeps, 0);
}

}  // namespace
}  // namespace popsweep
