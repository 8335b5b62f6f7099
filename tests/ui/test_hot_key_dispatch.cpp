// Hot keys are taken out of the native event stream at once and dispatched
// later, from the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

#include "ui/hot_key_dispatch.h"

namespace popsweep {
namespace {

// The translator claims only "xcb_generic_event_t" events with a code of 10 or more and maps them
// to the id code - 10.
TEST(HotKeyDispatch, TakesItsKeysAndRunsTheirCommandsFromTheEventLoop) {
    int event = 0;
    std::vector<int> dispatched;
    HotKeyDispatch filter(
        [](const QByteArray& type, void* message) -> std::optional<int> {
            if (type != "xcb_generic_event_t") return std::nullopt;
            const int code = *static_cast<int*>(message);
            return code >= 10 ? std::optional<int>(code - 10) : std::nullopt;
        },
        [&dispatched](int id) { dispatched.push_back(id); });

    // Code 12 maps to id 2, so the filter consumes the event and returns true.
    event = 12;
    EXPECT_TRUE(filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
    // Code 3 is below 10, so the translator yields nullopt and the event is not consumed.
    event = 3;
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr))
        << "another event goes on to Qt";
    event = 11;
    // A different event type is passed over, even though its code of 11 would otherwise map to an
    // id.
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &event, nullptr));
    EXPECT_TRUE(dispatched.empty()) << "nothing runs inside the filter";

    // The queued dispatch runs here, from the event loop, and only id 2 arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(dispatched, std::vector<int>{2});
}

}  // namespace
}  // namespace popsweep
