/*
 * Holds the polling waits of one TCP exchange: ConnectWithin, then SendWhole, then
 * ReceiveUntilClosed. Each polls the socket, yields to the event loop between polls and tests the
 * caller's cancel function. Time comes from the steady clock of the ports, and each wait ends once
 * limits.silenceMilliseconds pass without the progress that wait counts.
 */
#include "net/tcp_exchange.h"

#include <algorithm>
#include <vector>

namespace popsweep {

bool ConnectWithin(const ExchangePorts& ports, const ExchangeLimits& limits, SocketHandle socket,
                   const HostAddress& address, std::uint16_t port) {
    // A host that never answers holds neither the window nor the scan: the
    // connection is waited for in slices with the event loop running between.
    ConnectStatus status = ports.sockets.connect(socket, address.bytes, port);
    // The clock starts after the first connect call, so that call's own duration does not count
    // toward the limit.
    const std::int64_t began = ports.clock.steadyMilliseconds();
    while (status == ConnectStatus::Pending) {
        ports.pump.yield();
        if (ports.cancelled()) return false;
        // The limit counts from the start, not from progress: with 30000 ms and 10 ms slices, the
        // connection gets about 30 seconds in all.
        if (ports.clock.steadyMilliseconds() - began >= limits.silenceMilliseconds) return false;
        status = ports.sockets.connectProgress(socket, limits.waitSliceMilliseconds);
    }
    // Tested again so that a cancel during the last slice wins even over a completed connection.
    return status == ConnectStatus::Connected && !ports.cancelled();
}

void SendWhole(const ExchangePorts& ports, const ExchangeLimits& limits, SocketHandle socket,
               std::string_view bytes) {
    // The limit runs from the last accepted chunk, so a slow but steady send is not cut off.
    std::int64_t lastProgress = ports.clock.steadyMilliseconds();
    while (!bytes.empty() && !ports.cancelled()) {
        const IoResult sent = ports.sockets.send(socket, bytes);
        if (sent.status == IoStatus::Done) {
            // The min guards against a reported count larger than what is left.
            bytes.remove_prefix(std::min(sent.bytes, bytes.size()));
            lastProgress = ports.clock.steadyMilliseconds();
        } else if (sent.status != IoStatus::WouldBlock ||
                   ports.clock.steadyMilliseconds() - lastProgress >= limits.silenceMilliseconds) {
            // A failure or a stall ends the send without a report; the caller learns of it from
            // the receive.
            return;
        } else {
            ports.pump.yield();
        }
    }
}

ReplyEnd ReceiveUntilClosed(const ExchangePorts& ports, const ExchangeLimits& limits,
                            SocketHandle socket, std::size_t bufferSize, std::string& reply,
                            const std::function<void(std::string_view)>& onBytes) {
    // A zero size would give receive no room, so the buffer holds at least one byte.
    std::vector<char> buffer(std::max<std::size_t>(bufferSize, 1));
    std::int64_t lastData = ports.clock.steadyMilliseconds();
    for (;;) {
        if (ports.cancelled()) return ReplyEnd::Cancelled;
        const IoResult got = ports.sockets.receive(socket, buffer.data(), buffer.size());
        switch (got.status) {
            case IoStatus::Done: {
                // room is what the limit still allows and is never negative. With the default
                // limit of 1048576 bytes and 1048000 bytes held, a round of 1000 bytes keeps 576
                // and ends as TooLarge.
                const std::size_t room =
                    limits.maxReplyBytes - std::min(reply.size(), limits.maxReplyBytes);
                const std::size_t taken = std::min(got.bytes, room);
                reply.append(buffer.data(), taken);
                if (taken > 0) onBytes(std::string_view(buffer.data(), taken));
                // A reply exactly as long as the limit is still whole if its end follows.
                if (got.bytes > room) return ReplyEnd::TooLarge;
                // Only arriving data restarts the silence clock; empty waits do not.
                lastData = ports.clock.steadyMilliseconds();
                ports.pump.yield();
                break;
            }
            case IoStatus::Closed:
                return ReplyEnd::Closed;
            case IoStatus::Failed:
                // Polling a broken connection would never bring more.
                return ReplyEnd::Broken;
            case IoStatus::WouldBlock:
                if (ports.clock.steadyMilliseconds() - lastData >= limits.silenceMilliseconds)
                    return ReplyEnd::Silent;
                ports.pump.yield();
                // Tested again after the yield, so a window closed during it stops the loop before
                // another wait.
                if (ports.cancelled()) return ReplyEnd::Cancelled;
                ports.sockets.waitReadable(socket, limits.waitSliceMilliseconds);
                break;
        }
    }
}

}  // namespace popsweep
