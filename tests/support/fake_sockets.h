// A scripted socket port: the name service's answer, the connection's fate
// and the reply's rounds are set by the test; what the code under test did
// with the socket is recorded.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ports/sockets.h"

namespace popsweep::test {

class FakeSockets : public Sockets {
public:
    // One round of the reply: bytes, or a round with nothing waiting, or the end.
    struct Round {
        IoStatus status = IoStatus::Done;
        std::string bytes;
    };

    ResolveResult resolve(const std::string& host,
                          const std::function<bool()>& stillWanted) override {
        resolvedHosts.push_back(host);
        for (int i = 0; i < resolveWaits; ++i) {
            if (!stillWanted()) return {ResolveStatus::Abandoned, {}};
        }
        return resolution;
    }
    SocketHandle open() override {
        if (!socketsAvailable) return kNoSocket;
        ++opened;
        return 7;
    }
    ConnectStatus connect(SocketHandle, const std::array<std::uint8_t, 4>& address,
                          std::uint16_t port) override {
        connectedTo = address;
        connectedPort = port;
        return connectResult;
    }
    ConnectStatus connectProgress(SocketHandle, int) override { return connectResult; }
    IoResult send(SocketHandle, std::string_view bytes) override {
        sent.append(bytes);
        return {IoStatus::Done, bytes.size()};
    }
    IoResult receive(SocketHandle, char* buffer, std::size_t size) override {
        ++receives;
        if (rounds.empty()) return {IoStatus::WouldBlock, 0};
        Round& round = rounds.front();
        if (round.status != IoStatus::Done) {
            const IoStatus status = round.status;
            rounds.pop_front();
            return {status, 0};
        }
        const std::size_t n = std::min(size, round.bytes.size());
        std::memcpy(buffer, round.bytes.data(), n);
        round.bytes.erase(0, n);
        if (round.bytes.empty()) rounds.pop_front();
        return {IoStatus::Done, n};
    }
    void waitReadable(SocketHandle, int) override { ++waits; }
    void close(SocketHandle socket) override {
        if (socket != kNoSocket) ++closed;
    }

    // The script.
    ResolveResult resolution{ResolveStatus::Found, {{true, {192, 0, 2, 7}}}};
    int resolveWaits = 0;  // times the look-up lets the caller wait before answering
    bool socketsAvailable = true;
    ConnectStatus connectResult = ConnectStatus::Connected;
    std::deque<Round> rounds;

    // What was done.
    std::vector<std::string> resolvedHosts;
    std::array<std::uint8_t, 4> connectedTo{};
    std::uint16_t connectedPort = 0;
    std::string sent;
    int opened = 0;
    int closed = 0;
    int receives = 0;
    int waits = 0;
};

}  // namespace popsweep::test
