/*
 * Implements the socket port for POSIX systems. resolve runs getaddrinfo on a detached thread and
 * checks the caller's stillWanted about every 10 ms while it waits, returning Abandoned once the
 * caller gives up. Sockets are non-blocking IPv4 TCP: connect starts the attempt, connectProgress
 * polls for writability and reads SO_ERROR to settle it, and send and receive report EAGAIN and
 * EINTR as WouldBlock so the caller retries later.
 */
#include "platform/desktop/posix_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace popsweep {

namespace {

// What the look-up thread hands back; shared, so that a caller who stops
// waiting can leave the thread to finish on its own.
struct LookUp {
    std::mutex mutex;
    std::condition_variable answered;
    // Set only under the mutex, together with result, so a waiter that sees it true reads a
    // complete result.
    bool done = false;
    ResolveResult result;
};

ResolveResult AskNameService(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;  // an IPv6-only host is told apart from an unknown one
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    ResolveResult result;
    // A failed look-up returns the result as it was constructed, without setting Found.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return result;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        HostAddress address;
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            address.ipv4 = true;
            std::memcpy(address.bytes.data(), &in->sin_addr.s_addr, 4);
        }
        // Entries of other families are still added, left as constructed, so a host with only IPv6
        // addresses comes back Found but with no IPv4 entry.
        result.addresses.push_back(address);
    }
    ::freeaddrinfo(list);
    result.status = ResolveStatus::Found;
    return result;
}

int PollFor(SocketHandle socket, short events, int waitMilliseconds) {
    pollfd entry{socket, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, waitMilliseconds);
    } while (ready < 0 && errno == EINTR);
    // Zero covers both a timeout and a poll error, so callers cannot tell the two apart.
    return ready > 0 ? entry.revents : 0;
}

}  // namespace

ResolveResult PosixSockets::resolve(const std::string& host,
                                    const std::function<bool()>& stillWanted) {
    auto lookUp = std::make_shared<LookUp>();
    try {
        // The thread keeps its own copies of the shared state and of host, so it can safely finish
        // after resolve has returned.
        std::thread([lookUp, host] {
            ResolveResult result = AskNameService(host);
            std::lock_guard lock(lookUp->mutex);
            lookUp->result = std::move(result);
            lookUp->done = true;
            lookUp->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the look-up is made here, holding the caller.
        return AskNameService(host);
    }
    for (;;) {
        {
            std::unique_lock lock(lookUp->mutex);
            // Waiting in 10 ms slices is what lets stillWanted be checked between them; the
            // predicate also absorbs spurious wake-ups.
            if (lookUp->answered.wait_for(lock, std::chrono::milliseconds(10),
                                          [&] { return lookUp->done; })) {
                return std::move(lookUp->result);
            }
        }
        // The look-up thread is left running; its answer goes into state nobody reads, freed with
        // the last shared reference.
        if (!stillWanted()) return {ResolveStatus::Abandoned, {}};
    }
}

SocketHandle PosixSockets::open() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return socket < 0 ? kNoSocket : socket;
}

ConnectStatus PosixSockets::connect(SocketHandle socket, const std::array<std::uint8_t, 4>& address,
                                    std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr.s_addr, address.data(), 4);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return ConnectStatus::Connected;
    // EINTR counts as Pending because the connection attempt goes on in the background on a
    // non-blocking socket.
    return errno == EINPROGRESS || errno == EINTR ? ConnectStatus::Pending : ConnectStatus::Failed;
}

ConnectStatus PosixSockets::connectProgress(SocketHandle socket, int waitMilliseconds) {
    // Writability alone does not mean success, so once poll reports it, SO_ERROR decides between
    // Failed and Connected.
    if (PollFor(socket, POLLOUT, waitMilliseconds) == 0) return ConnectStatus::Pending;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return ConnectStatus::Failed;
    return ConnectStatus::Connected;
}

IoResult PosixSockets::send(SocketHandle socket, std::string_view bytes) {
    // MSG_NOSIGNAL: a peer that has gone is an error here, not a signal that ends the program.
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) return {IoStatus::Done, static_cast<std::size_t>(sent)};
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return {IoStatus::WouldBlock, 0};
    // A return of zero, as for an empty view, falls through to Failed.
    return {IoStatus::Failed, 0};
}

IoResult PosixSockets::receive(SocketHandle socket, char* buffer, std::size_t size) {
    const ssize_t got = ::recv(socket, buffer, size, 0);
    if (got > 0) return {IoStatus::Done, static_cast<std::size_t>(got)};
    if (got == 0) return {IoStatus::Closed, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {IoStatus::WouldBlock, 0};
    return {IoStatus::Failed, 0};
}

void PosixSockets::waitReadable(SocketHandle socket, int waitMilliseconds) {
    // Only waits; the readiness result is dropped and the following receive reports what is there.
    PollFor(socket, POLLIN, waitMilliseconds);
}

void PosixSockets::close(SocketHandle socket) {
    if (socket >= 0) ::close(socket);
}

}  // namespace popsweep
