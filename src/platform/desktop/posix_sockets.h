// The socket port on POSIX: getaddrinfo on a helper thread (so a slow name
// service never holds the caller), non-blocking TCP sockets, poll for waiting.
#pragma once

#include "ports/sockets.h"

namespace popsweep {

class PosixSockets : public Sockets {
public:
    ResolveResult resolve(const std::string& host,
                          const std::function<bool()>& stillWanted) override;
    SocketHandle open() override;
    ConnectStatus connect(SocketHandle socket, const std::array<std::uint8_t, 4>& address,
                          std::uint16_t port) override;
    ConnectStatus connectProgress(SocketHandle socket, int waitMilliseconds) override;
    IoResult send(SocketHandle socket, std::string_view bytes) override;
    IoResult receive(SocketHandle socket, char* buffer, std::size_t size) override;
    void waitReadable(SocketHandle socket, int waitMilliseconds) override;
    void close(SocketHandle socket) override;
};

}  // namespace popsweep
