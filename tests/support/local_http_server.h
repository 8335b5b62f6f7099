// An HTTP server of the tests' own on 127.0.0.1, on a port the system picks:
// it reads each request up to its empty line, answers with a scripted reply,
// and then closes the connection, keeps it open, or streams without end.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace popsweep::test {

class LocalHttpServer {
public:
    enum class After { Close, KeepOpen, StreamForever };

    explicit LocalHttpServer(std::string reply, After after = After::Close);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The requests received so far, each as its bytes.
    std::vector<std::string> requests() const;
    // Whether the client has closed the connection the server keeps open or streams to.
    bool clientGone() const { return clientGone_; }

private:
    void serve();
    void answer(int connection);

    std::string reply_;
    After after_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clientGone_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on: a connection to it is refused.
std::uint16_t RefusingPort();

}  // namespace popsweep::test
