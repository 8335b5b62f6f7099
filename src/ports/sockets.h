// TCP client sockets over IPv4: name look-up, connect, send, receive without
// waiting, close. The news download speaks HTTP over them itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace popsweep {

// One address the name service gave for a host; only IPv4 ones carry their bytes.
struct HostAddress {
    bool ipv4 = false;
    std::array<std::uint8_t, 4> bytes{};  // in network order: 127, 0, 0, 1
};

enum class ResolveStatus {
    Found,      // addresses holds at least one address (of any family)
    NotFound,   // the name service knows no such host, or could not be asked
    Abandoned,  // the caller stopped waiting
};

struct ResolveResult {
    ResolveStatus status = ResolveStatus::NotFound;
    std::vector<HostAddress> addresses;
};

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

enum class ConnectStatus { Connected, Pending, Failed };

enum class IoStatus {
    Done,        // `bytes` bytes went out or came in (at least one)
    WouldBlock,  // nothing can go or has come yet
    Closed,      // the other side closed the connection (receive only)
    Failed,      // the connection broke
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    std::size_t bytes = 0;
};

class Sockets {
public:
    virtual ~Sockets() = default;

    // Looks `host` up. The name service may take its time: until it answers,
    // `stillWanted` is called every few milliseconds (the caller lets its
    // events run there), and the look-up is given up as soon as it returns false.
    virtual ResolveResult resolve(const std::string& host,
                                  const std::function<bool()>& stillWanted) = 0;

    // A TCP socket for IPv4 that never blocks its caller; kNoSocket when none
    // could be made.
    virtual SocketHandle open() = 0;
    // Starts connecting to the address and port; Pending while under way.
    virtual ConnectStatus connect(SocketHandle socket, const std::array<std::uint8_t, 4>& address,
                                  std::uint16_t port) = 0;
    // Waits at most `waitMilliseconds` for a pending connection to be made or refused.
    virtual ConnectStatus connectProgress(SocketHandle socket, int waitMilliseconds) = 0;
    // Sends what the connection takes of `bytes` now.
    virtual IoResult send(SocketHandle socket, std::string_view bytes) = 0;
    // Takes what has come, up to `size` bytes, without waiting.
    virtual IoResult receive(SocketHandle socket, char* buffer, std::size_t size) = 0;
    // Waits at most `waitMilliseconds` for something to receive (or the end).
    virtual void waitReadable(SocketHandle socket, int waitMilliseconds) = 0;
    virtual void close(SocketHandle socket) = 0;
};

}  // namespace popsweep
