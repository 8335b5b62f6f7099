// The two waits of a plain TCP exchange on the user-interface thread: the
// connection being made and the reply coming in until the server closes it.
// Both wait in short slices and let the event loop run between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/sockets.h"

namespace popsweep {

struct ExchangeLimits {
    // A connection not made, or a reply that sends nothing, for this long ends the wait.
    std::int64_t silenceMilliseconds = 30'000;
    // A reply longer than this ends the wait; the part read so far is kept.
    std::size_t maxReplyBytes = 1024 * 1024;
    // How long one wait for data (or for the connection) may hold the event loop.
    int waitSliceMilliseconds = 10;
};

struct ExchangePorts {
    Sockets& sockets;
    EventPump& pump;
    Clock& clock;
    // True once the caller no longer wants the result (its window went away).
    std::function<bool()> cancelled;
};

// Connects `socket`; false when refused, failed, not made in time or cancelled.
bool ConnectWithin(const ExchangePorts& ports, const ExchangeLimits& limits, SocketHandle socket,
                   const HostAddress& address, std::uint16_t port);

// Sends all of `bytes` that the connection takes; a failure is left for the
// reply to show.
void SendWhole(const ExchangePorts& ports, const ExchangeLimits& limits, SocketHandle socket,
               std::string_view bytes);

enum class ReplyEnd { Closed, Broken, Silent, TooLarge, Cancelled };

// Receives into `reply` in rounds of at most `bufferSize` bytes until the
// server closes the connection; `onBytes` sees each round's bytes as they
// come, and the event loop runs after every round and every empty wait.
ReplyEnd ReceiveUntilClosed(const ExchangePorts& ports, const ExchangeLimits& limits,
                            SocketHandle socket, std::size_t bufferSize, std::string& reply,
                            const std::function<void(std::string_view)>& onBytes);

}  // namespace popsweep
