#include "platform/desktop/canberra_sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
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
std::string U32(std::uint32_t v) { return U16(v & 0xffff) + U16(v >> 16); }

std::string Chunk(const std::string& id, const std::string& body,
                  std::optional<std::uint32_t> claimedSize = std::nullopt) {
    std::string chunk = id + U32(claimedSize.value_or(std::uint32_t(body.size()))) + body;
    if (body.size() % 2 != 0) chunk += '\0';
    return chunk;
}

std::string Fmt(unsigned channels, std::uint32_t rate, unsigned bits,
                std::optional<std::uint32_t> byteRate = std::nullopt) {
    const unsigned align = channels * bits / 8;
    return Chunk("fmt ", U16(1) + U16(channels) + U32(rate) +
                             U32(byteRate.value_or(rate * align)) + U16(align) + U16(bits));
}

std::string Riff(const std::string& chunks, const std::string& form = "WAVE") {
    return "RIFF" + U32(std::uint32_t(4 + chunks.size())) + form + chunks;
}

// Silent 16-bit PCM of the given length.
std::string Wave(unsigned channels, std::uint32_t rate, milliseconds length) {
    const std::size_t bytes = std::size_t(rate) * channels * 2 * length.count() / 1000;
    return Riff(Fmt(channels, rate, 16) + Chunk("data", std::string(bytes, '\0')));
}

template <class F>
milliseconds Timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

// --- what the player learns of a file ------------------------------------------------

TEST(ProbeSoundFile, WaveLengthFromTheHeader) {
    struct Case {
        const char* what;
        std::string content;
        std::optional<milliseconds> length;
    };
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
    for (const Case& c : cases) {
        dir.write("sound", c.content);
        const SoundFileProbe probe = ProbeSoundFile(dir.file("sound"));
        EXPECT_TRUE(probe.readable) << c.what;
        EXPECT_EQ(probe.waveLength, c.length) << c.what;
    }
}

TEST(ProbeSoundFile, OnlyRegularFilesAreReadable) {
    TempDir dir;
    ::mkdir(dir.file("folder").c_str(), 0755);
    for (const std::string& path : {std::string(), dir.file("missing.wav"), dir.file("folder")}) {
        EXPECT_FALSE(ProbeSoundFile(path).readable) << path;
    }
}

TEST(ProbeSoundFile, FifoWithoutWriterDoesNotHoldTheProgramUp) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto probe = std::async(std::launch::async, [&] { return ProbeSoundFile(fifo); });
    if (probe.wait_for(2s) != std::future_status::ready) {
        // Become the writer that a blocking open waits for, so the test ends.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        probe.wait();
        if (writer >= 0) ::close(writer);
        FAIL() << "probing a FIFO blocked until a writer came";
    }
    EXPECT_FALSE(probe.get().readable);
}

// --- the waiting, over a scripted sound system --------------------------------------

enum class Ending {
    Never,              // the sound system never reports the end
    InsidePlay,         // reported before play() returns
    Later,              // reported from another thread after `delay`
    Twice,              // as Later, then once more
    EndsEarlierSounds,  // this one never ends; after `delay` the earlier sounds report theirs
};

struct Step {
    PlayStart start = PlayStart::Started;
    Ending ending = Ending::Never;
    milliseconds delay{0};
};

class FakeBackend : public SoundBackend {
public:
    explicit FakeBackend(std::vector<Step> script) : script_(std::move(script)) {}
    ~FakeBackend() override {
        for (std::thread& t : threads_) t.join();
    }

    PlayStart play(const SoundRequest& request, std::uint32_t id, Finished finished) override {
        requests.push_back(request);
        ids.push_back(id);
        const std::size_t n = requests.size();
        const Step step = n <= script_.size() ? script_[n - 1] : Step{PlayStart::NoSound};
        if (step.start != PlayStart::Started) return step.start;
        switch (step.ending) {
        case Ending::Never:
            unfinished_.push_back(std::move(finished));
            break;
        case Ending::InsidePlay:
            finished();
            break;
        case Ending::Later:
        case Ending::Twice:
            threads_.emplace_back([finished, step] {
                std::this_thread::sleep_for(step.delay);
                finished();
                if (step.ending == Ending::Twice) finished();
            });
            break;
        case Ending::EndsEarlierSounds:
            threads_.emplace_back([earlier = unfinished_, step] {
                std::this_thread::sleep_for(step.delay);
                for (const Finished& f : earlier) f();
            });
            unfinished_.push_back(std::move(finished));
            break;
        }
        return PlayStart::Started;
    }

    void cancel(std::uint32_t id) override { cancelled.push_back(id); }

    std::vector<SoundRequest> requests;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> cancelled;

private:
    std::vector<Step> script_;
    std::vector<Finished> unfinished_;
    std::vector<std::thread> threads_;
};

const SoundRequest kBell{SoundRequest::Kind::ThemeEvent, kFallbackSoundEvent};

SoundRequest FileRequest(const std::string& path) { return {SoundRequest::Kind::File, path}; }

class CanberraSoundTest : public testing::Test {
protected:
    CanberraSoundTest() {
        dir.write("close.wav", Wave(1, 8000, 100ms));
        dir.write("notes.txt", "not a sound");
    }

    void Make(std::vector<Step> script, SoundWaitLimits limits) {
        auto backend = std::make_unique<FakeBackend>(std::move(script));
        fake = backend.get();
        sound = std::make_unique<CanberraSound>([this] { ++beeps; }, std::move(backend), limits);
    }

    milliseconds Play(const std::string& path) {
        return Timed([&] { sound->playFile(path); });
    }

    TempDir dir;
    int beeps = 0;
    FakeBackend* fake = nullptr;
    std::unique_ptr<CanberraSound> sound;
};

// Bounds far from every delay below, so that a wait that runs to its bound shows.
const SoundWaitLimits kLongBounds{5000ms, 10000ms, 30000ms};

TEST_F(CanberraSoundTest, ReturnsWhenTheSoundSystemReportsTheEnd) {
    struct Case {
        const char* what;
        Ending ending;
        milliseconds delay;
    };
    const Case cases[] = {
        {"ended before play returned", Ending::InsidePlay, 0ms},
        {"ended later on another thread", Ending::Later, 300ms},
        {"end reported twice", Ending::Twice, 300ms},
    };
    for (const Case& c : cases) {
        Make({{PlayStart::Started, c.ending, c.delay}}, kLongBounds);
        const milliseconds took = Play(dir.file("close.wav"));
        EXPECT_GE(took, c.delay) << c.what;
        EXPECT_LT(took, c.delay + 2000ms) << c.what;
        EXPECT_EQ(fake->requests, std::vector{FileRequest(dir.file("close.wav"))}) << c.what;
        EXPECT_TRUE(fake->cancelled.empty()) << c.what;
        sound.reset();
    }
}

TEST_F(CanberraSoundTest, GivesUpAtItsBoundAndStopsTheSound) {
    // A wave file waits for its length plus the margin (at most the cap); a sound of
    // unknown length waits the fixed bound. The bounds are 600 ms apart.
    const SoundWaitLimits limits{200ms, 900ms, 1500ms};
    dir.write("long.wav", Wave(1, 8000, 60000ms));
    struct Case {
        std::string path;
        SoundRequest played;
        milliseconds bound;
    };
    const Case cases[] = {
        {dir.file("close.wav"), FileRequest(dir.file("close.wav")), 300ms},
        {dir.file("notes.txt"), FileRequest(dir.file("notes.txt")), 900ms},
        {dir.file("missing.wav"), kBell, 900ms},
        {dir.file("long.wav"), FileRequest(dir.file("long.wav")), 1500ms},
    };
    for (const Case& c : cases) {
        Make({{PlayStart::Started, Ending::Never}}, limits);
        const milliseconds took = Play(c.path);
        EXPECT_GE(took, c.bound) << c.path;
        EXPECT_LT(took, c.bound + 500ms) << c.path;
        ASSERT_EQ(fake->requests, std::vector{c.played}) << c.path;
        EXPECT_EQ(fake->cancelled, fake->ids) << c.path << ": the abandoned sound is stopped";
        sound.reset();
    }
}

TEST_F(CanberraSoundTest, TheLateEndOfAnAbandonedSoundDoesNotEndTheNextOne) {
    const SoundWaitLimits limits{200ms, 600ms, 5000ms};
    Make({{PlayStart::Started, Ending::Never},
          {PlayStart::Started, Ending::EndsEarlierSounds, 100ms}},
         limits);
    Play(dir.file("notes.txt"));
    const milliseconds took = Play(dir.file("notes.txt"));
    EXPECT_GE(took, 600ms);
    ASSERT_EQ(fake->ids.size(), 2u);
    EXPECT_NE(fake->ids[0], fake->ids[1]) << "each sound needs its own id to be cancelled by";
    EXPECT_EQ(fake->cancelled, fake->ids);
}

TEST_F(CanberraSoundTest, FileThatCannotPlayGivesTheThemeBell) {
    ::mkdir(dir.file("folder").c_str(), 0755);
    struct Case {
        std::string path;
        std::vector<Step> script;
        std::vector<SoundRequest> played;
    };
    const Step ends{PlayStart::Started, Ending::InsidePlay};
    const Step unplayable{PlayStart::Unplayable};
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
        Make(c.script, kLongBounds);
        const milliseconds took = Play(c.path);
        EXPECT_EQ(fake->requests, c.played) << c.path;
        EXPECT_LT(took, 2000ms) << c.path;
        sound.reset();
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
    ASSERT_EQ(::chmod(closed.c_str(), 0200), 0);

    const std::string seen = test::RunWithoutRoot([&] {
        std::string out;
        for (const std::string& path : {readable, closed}) {
            Make({{PlayStart::Started, Ending::InsidePlay}}, kLongBounds);
            sound->playFile(path);
            for (const SoundRequest& r : fake->requests) {
                out += (r.kind == SoundRequest::Kind::File ? "file " : "event ") + r.name + "\n";
            }
            sound.reset();
        }
        return out;
    });
    EXPECT_EQ(seen, "file " + readable + "\nevent " + kFallbackSoundEvent + "\n");
}

TEST_F(CanberraSoundTest, ReturnsAtOnceAndTriesNothingElseWhenNoSoundCanPlay) {
    struct Case {
        std::string path;
        SoundRequest played;
    };
    const Case cases[] = {
        {dir.file("close.wav"), FileRequest(dir.file("close.wav"))},
        {dir.file("missing.wav"), kBell},
    };
    for (const Case& c : cases) {
        Make({{PlayStart::NoSound}, {PlayStart::Started, Ending::InsidePlay}}, kLongBounds);
        const milliseconds took = Play(c.path);
        EXPECT_LT(took, 1000ms) << c.path;
        EXPECT_EQ(fake->requests, std::vector{c.played}) << c.path;
        EXPECT_TRUE(fake->cancelled.empty()) << c.path;
        sound.reset();
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(CanberraSoundTest, BeepIsTheInjectedBell) {
    Make({}, kLongBounds);
    sound->beep();
    sound->beep();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(fake->requests.empty()) << "the beep plays nothing through the sound system";
}

// --- the real libcanberra on this machine ------------------------------------------

// Whatever this machine has (no sound device on a build server, a sound server on a
// desktop), every call comes back well inside the time a hang would take (the bounds are
// the length plus 2 s for the wave file and 10 s for the bell) and nothing reaches stdout.
TEST(CanberraSoundOnThisMachine, ComesBackPromptlyAndPrintsNothing) {
    TempDir dir;
    dir.write("close.wav", Wave(1, 8000, 100ms));
    dir.write("garbage.wav", "RIFF but nothing that decodes");
    dir.write("stdout", "");

    std::fflush(stdout);
    const int savedStdout = ::dup(1);
    ASSERT_GE(savedStdout, 0);
    const int capture = ::open(dir.file("stdout").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(capture, 0);
    ::dup2(capture, 1);
    ::close(capture);

    int beeps = 0;
    std::vector<std::pair<std::string, milliseconds>> took;
    const milliseconds whole = Timed([&] {
        CanberraSound sound([&] { ++beeps; });
        for (const std::string& path :
             {dir.file("close.wav"), dir.file("missing.wav"), dir.file("garbage.wav"),
              dir.file("close.wav")}) {
            took.emplace_back(path, Timed([&] { sound.playFile(path); }));
        }
    });

    std::fflush(stdout);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);

    for (const auto& [path, time] : took) EXPECT_LT(time, 1500ms) << path;
    EXPECT_LT(whole, 5000ms) << "including opening and closing the sound context";
    EXPECT_EQ(dir.read("stdout"), "");
    EXPECT_EQ(beeps, 0);
}

}  // namespace
}  // namespace popsweep
