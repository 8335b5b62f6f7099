// Records what a news download shows, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/news_download.h"

namespace popsweep::test {

struct NewsViewRecorder : NewsView {
    void showStatus(const std::string& text) override { statuses.push_back(text); }
    void appendRaw(std::string_view bytes) override { raw.append(bytes); }
    void appendNews(const std::string& text) override { news += text; }
    void stopDownloadTimer() override { timerStopped = true; }
    void focusClose() override { closeFocused = true; }

    std::vector<std::string> statuses;
    std::string raw;
    std::string news;
    bool timerStopped = false;
    bool closeFocused = false;
};

// A reply as the news server sends it: headers, then the news between its markers.
inline std::string NewsReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

}  // namespace popsweep::test
