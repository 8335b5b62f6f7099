// An HTTP server of the tests' own on 127.0.0.1, on a port the system picks.
// It reads each request up to its empty line and answers either with one
// scripted reply, byte for byte (then closes the connection, keeps it open, or
// streams without end), or by the request's path from a set of pages. Each
// connection is served on a thread of its own: browsers open spare
// connections and may send nothing on them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace popsweep::test {

struct HttpRequest {
    std::string raw;  // every byte up to and with the empty line
    std::string method;
    std::string target;                          // path and query, as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpReply {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    // Further header lines ("Set-Cookie: a=b", "Cache-Control: max-age=600").
    std::vector<std::string> headers;
    std::string body;
};

class LocalHttpServer {
public:
    enum class After { Close, KeepOpen, StreamForever };
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // Answers every request with `reply` as it stands, then does `after`.
    explicit LocalHttpServer(std::string reply, After after = After::Close);
    // Answers by path: from `pages`, else from `handler`, else 404; then closes.
    explicit LocalHttpServer(std::map<std::string, HttpReply> pages, Handler handler = {});
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool listening() const { return port_ > 0; }
    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;
    // Every request received so far, oldest first.
    std::vector<HttpRequest> requests() const;
    // Whether a request for `path` (the target up to any '?') arrived within `timeout`.
    bool awaitRequest(const std::string& path, std::chrono::milliseconds timeout) const;
    // Whether the client has closed the connection the server keeps open or streams to.
    bool clientGone() const { return clientGone_; }

private:
    void start();
    void serve();
    void answer(int connection);
    std::string replyTo(const HttpRequest& request) const;

    std::string reply_;
    After after_ = After::Close;
    std::map<std::string, HttpReply> pages_;
    Handler handler_;
    bool byPath_ = false;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clientGone_{false};
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on: a connection to it is refused.
std::uint16_t RefusingPort();

}  // namespace popsweep::test
