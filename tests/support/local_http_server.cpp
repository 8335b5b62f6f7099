#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace popsweep::test {

namespace {

int BoundLoopbackSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Waits up to 50 ms for `events` on `fd`.
bool Ready(int fd, short events) {
    pollfd entry{fd, events, 0};
    return ::poll(&entry, 1, 50) > 0;
}

}  // namespace

std::uint16_t RefusingPort() {
    std::uint16_t port = 0;
    ::close(BoundLoopbackSocket(port));
    return port;
}

LocalHttpServer::LocalHttpServer(std::string reply, After after)
    : reply_(std::move(reply)), after_(after) {
    listener_ = BoundLoopbackSocket(port_);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::vector<std::string> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::serve() {
    while (!stop_) {
        if (!Ready(listener_, POLLIN)) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void LocalHttpServer::answer(int connection) {
    std::string request;
    char buffer[512];
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
        if (!Ready(connection, POLLIN)) continue;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    if (after_ == After::Close) return;
    const std::string endless(16 * 1024, 'x');
    while (!stop_) {
        if (after_ == After::StreamForever) {
            if (!Ready(connection, POLLOUT)) continue;
            const ssize_t sent =
                ::send(connection, endless.data(), endless.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        } else if (Ready(connection, POLLIN)) {
            // The client closed its end (or sent more, which nothing does).
            if (::recv(connection, buffer, sizeof buffer, 0) <= 0) break;
        }
    }
    clientGone_ = !stop_;
}

}  // namespace popsweep::test
