// The cookie manager's listing of a large store: 10,000 cookies and 20,000
// cached files (half Firefox entries, half Chromium "_0" files), read from
// disk through the browser stores and sorted into the two lists. Reports the
// time of one whole listing and the longest stretch the event loop waited
// for its turn (what the user feels as the window not answering).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "base/localized_text.h"
#include "base/settings.h"
#include "cookies/cookie_manager.h"
#include "platform/browsers/browser_stores.h"
#include "platform/desktop/system_clock.h"
#include "support/browser_fixtures.h"
#include "support/temp_dir.h"

namespace {

using namespace popsweep;

constexpr int kCookies = 10000;
constexpr int kCacheFiles = 20000;

struct LargeHome {
    test::TempDir dir;
    test::FakeBrowserHome fake{dir.path()};
    LargeHome() {
        const std::string firefox = fake.addFirefoxProfile("default-esr", "big.default-esr", true);
        std::vector<test::FixtureCookie> cookies;
        for (int i = 0; i < kCookies; ++i) {
            cookies.push_back(
                {"c" + std::to_string(i), "site" + std::to_string(i % 500) + ".test", "/"});
        }
        fake.writeFirefoxCookies(firefox, cookies);
        for (int i = 0; i < kCacheFiles / 2; ++i) {
            fake.addFirefoxEntry("big.default-esr", "https://site" + std::to_string(i % 500) +
                                                        ".test/f" + std::to_string(i) + ".js");
        }
        fake.addChromiumProfile("Default");
        for (int i = 0; i < kCacheFiles / 2; ++i) {
            fake.addChromiumEntry("Default", "https://cdn.test/img" + std::to_string(i) + ".png");
        }
    }
};

LargeHome& Home() {
    static LargeHome home;
    return home;
}

// Records the gaps between the event loop's turns.
class GapPump : public EventPump {
public:
    void yield() override {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++turns;
    }
    void start() {
        last = std::chrono::steady_clock::now();
        longest = {};
        turns = 0;
    }
    std::chrono::steady_clock::time_point last;
    std::chrono::steady_clock::duration longest{};
    int turns = 0;
};

void BM_ListLargeStore(benchmark::State& state) {
    LargeHome& home = Home();
    BrowserStores stores(home.fake.home());
    Settings settings;
    TextLookup texts(home.dir.path(), settings);
    struct : MessageBoxes {
        MessageAnswer show(const MessageRequest&) override { return MessageAnswer::Ok; }
    } messages;
    GapPump pump;
    SystemClock clock;
    CookieManager manager({home.dir.path(), "bench", stores, texts, messages, pump, clock});
    double longestMs = 0;
    for (auto _ : state) {
        pump.start();
        manager.GetCacheURLList("");
        // The stretch after the last turn counts too.
        pump.yield();
        longestMs =
            std::max(longestMs, std::chrono::duration<double, std::milli>(pump.longest).count());
    }
    if (manager.items(CookieManager::List::Cookies).size() != kCookies ||
        manager.items(CookieManager::List::Cache).size() != kCacheFiles) {
        state.SkipWithError("the listing did not find every entry");
    }
    state.counters["entries"] = kCookies + kCacheFiles;
    state.counters["turns"] = pump.turns;
    state.counters["longest_wait_ms"] = longestMs;
}
BENCHMARK(BM_ListLargeStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
