// Drives popsweep_test_client from a test: starts it on a display, sends it
// commands and waits, with a time-out, for its answers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace popsweep::test {

class XTestClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

    // Starts `program` (the popsweep_test_client binary) with DISPLAY=`display`.
    XTestClient(const std::string& program, const std::string& display);
    ~XTestClient();  // asks it to quit, and kills it if it does not
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    bool running();

    // Sends one command line (no newline needed); false when the client is gone.
    bool send(const std::string& line);
    // The first answer not yet taken that is `expected` or starts with
    // `expected` and a space ("opened A" matches "opened A 4194305", not
    // "opened AB 4194306"). Earlier answers that do not match stay for later.
    std::optional<std::string> await(const std::string& expected,
                                     std::chrono::milliseconds timeout = kDefaultTimeout);
    // send() then await().
    std::optional<std::string> command(const std::string& line, const std::string& expected,
                                       std::chrono::milliseconds timeout = kDefaultTimeout);

    // Opens a window (options as the client takes them) and returns its id, 0 when
    // it did not open in time.
    std::uint32_t open(const std::string& name, const std::string& options = {},
                       std::chrono::milliseconds timeout = kDefaultTimeout);
    // Opens many windows at once: every command is sent before the first answer
    // is awaited. Returns the ids in the same order; empty when one failed.
    std::vector<std::uint32_t> openAll(const std::vector<std::pair<std::string, std::string>>& windows,
                                       std::chrono::milliseconds timeout = kDefaultTimeout);
    // Waits until the client reports that the window closed on request.
    bool awaitClosed(const std::string& name, std::chrono::milliseconds timeout = kDefaultTimeout);
    // Names of the windows that closed on request so far, in order (reads what
    // has arrived without waiting).
    std::vector<std::string> closed();
    // The windows the client holds: name -> id.
    std::map<std::string, std::uint32_t> list(std::chrono::milliseconds timeout = kDefaultTimeout);

private:
    // Reads what the client printed, waiting up to `timeout` for something new.
    bool readSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int socket_ = -1;
    std::string buffer_;
    std::deque<std::string> lines_;
    std::vector<std::string> closed_;
    bool eof_ = false;
};

}  // namespace popsweep::test
