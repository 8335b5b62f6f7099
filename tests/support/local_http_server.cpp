/*
 * Runs the test server on threads of its own. start binds a loopback socket on a port the system
 * picks, listens, and launches serve. serve accepts each connection onto its own thread, where
 * answer reads the request head, records it under the mutex and sends replyTo's text. It then
 * closes, holds or streams as after_ says. Every loop polls in 50 ms steps and rechecks stop_, so
 * the destructor's stop_ and join end them all.
 */
#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "support/xvfb.h"

namespace popsweep::test {

namespace {

// Port 0 in the address lets the system pick a free port, and getsockname reads the chosen one
// back into port.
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
    // poll also counts a hang-up or an error as ready, so a closed peer makes this true and the
    // following recv returns 0.
    return ::poll(&entry, 1, 50) > 0;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs at both ends, so "  a b\t" gives "a b"; an all-blank value gives an empty
// string.
std::string Trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The request line "GET /x?y=1 HTTP/1.1" gives method GET and target /x?y=1, and without a space
// both stay empty. Header lines are read up to the first empty line, lines without a colon are
// skipped, and a repeated name keeps its last value.
HttpRequest Parse(std::string raw) {
    HttpRequest request;
    std::size_t lineEnd = raw.find("\r\n");
    const std::string requestLine = raw.substr(0, lineEnd);
    const auto firstBlank = requestLine.find(' ');
    if (firstBlank != std::string::npos) {
        const auto secondBlank = requestLine.find(' ', firstBlank + 1);
        request.method = requestLine.substr(0, firstBlank);
        request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    }
    for (std::size_t begin = lineEnd + 2;
         lineEnd != std::string::npos && (lineEnd = raw.find("\r\n", begin)) != std::string::npos &&
         lineEnd > begin;
         begin = lineEnd + 2) {
        const std::string line = raw.substr(begin, lineEnd - begin);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    request.raw = std::move(raw);
    return request;
}

// Any status other than 200, 302 and 404 gets the word Status.
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

}  // namespace

// The port was free when bound; once the socket is closed, nothing listens on it.
std::uint16_t RefusingPort() {
    std::uint16_t port = 0;
    ::close(BoundLoopbackSocket(port));
    return port;
}

LocalHttpServer::LocalHttpServer(std::string reply, After after)
    : reply_(std::move(reply)), after_(after) {
    start();
}

LocalHttpServer::LocalHttpServer(std::map<std::string, HttpReply> pages, Handler handler)
    : pages_(std::move(pages)), handler_(std::move(handler)), byPath_(true) {
    start();
}

// port_ is set before the thread starts, so url() works as soon as the constructor returns.
void LocalHttpServer::start() {
    listener_ = BoundLoopbackSocket(port_);
    ::listen(listener_, 64);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // Each loop rechecks stop_ at least every 50 ms, so join waits for serve and, through it, for
    // every connection thread.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy made under the lock, since connection threads append while the test reads.
std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LocalHttpServer::awaitRequest(const std::string& path,
                                   std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [&] {
            // Compares the target without its query, so /a?b=1 matches the path /a.
            for (const auto& request : requests())
                if (request.target.substr(0, request.target.find('?')) == path) return true;
            return false;
        },
        timeout);
}

void LocalHttpServer::serve() {
    std::vector<std::thread> connections;
    while (!stop_) {
        if (!Ready(listener_, POLLIN)) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        connections.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
    for (auto& connection : connections) connection.join();
}

std::string LocalHttpServer::replyTo(const HttpRequest& request) const {
    // Single-reply mode sends reply_ as given, whatever the method or path.
    if (!byPath_) return reply_;
    const std::string path = request.target.substr(0, request.target.find('?'));
    HttpReply reply;
    if (const auto page = pages_.find(path); page != pages_.end()) {
        reply = page->second;
    } else if (handler_) {
        reply = handler_(request);
    } else {
        reply = {404, "text/plain", {}, "not here\n"};
    }
    // Content-Length is the body's length even for HEAD, whose body is left off below.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       ReasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType +
                       "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n";
    for (const auto& header : reply.headers) head += header + "\r\n";
    return head + "\r\n" + (request.method == "HEAD" ? std::string() : reply.body);
}

void LocalHttpServer::answer(int connection) {
    std::string raw;
    char buffer[4096];
    // An idle spare connection is given up after a few seconds.
    for (int idle = 0; !stop_ && raw.find("\r\n\r\n") == std::string::npos && idle < 60;) {
        if (!Ready(connection, POLLIN)) {
            ++idle;
            continue;
        }
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(got));
    }
    // A connection that closed or idled out without sending a byte is neither recorded nor
    // answered.
    if (raw.empty()) return;
    const HttpRequest request = Parse(raw);
    {
        std::lock_guard lock(mutex_);
        // The request is recorded before the reply goes out, so awaitRequest can succeed before
        // the client has its answer.
        requests_.push_back(request);
    }
    const std::string reply = replyTo(request);
    for (std::size_t sent = 0; sent < reply.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
        const ssize_t n =
            ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    if (after_ == After::Close) {
        ::shutdown(connection, SHUT_WR);
        return;
    }
    const std::string endless(16 * 1024, 'x');
    while (!stop_) {
        if (after_ == After::StreamForever) {
            if (!Ready(connection, POLLOUT)) continue;
            const ssize_t sent =
                ::send(connection, endless.data(), endless.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full send buffer (EAGAIN) just waits for the next poll, and any other error ends
            // the stream.
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        } else if (Ready(connection, POLLIN)) {
            // The client closed its end (or sent more, which nothing does).
            if (::recv(connection, buffer, sizeof buffer, 0) <= 0) break;
        }
    }
    // This is true only when the loop ended because the client went away or a send failed, not
    // because the server is stopping.
    clientGone_ = !stop_;
}

}  // namespace popsweep::test
