// The news window: shows what the core's news download does, a second after
// it opens and on Refresh. Closing it ends a download under way.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "net/news_download.h"

class QTimer;

namespace Ui {
class frmnews;
}

namespace popsweep {

class frmnews : public QDialog, public NewsView {
    Q_OBJECT

public:
    // `run` runs a command of the user's the way the main window runs its own:
    // never inside a scan cycle, so that a download never holds one.
    frmnews(std::unique_ptr<NewsDownload> download, std::function<void(std::function<void()>)> run,
            QWidget* parent = nullptr);
    ~frmnews() override;

    Ui::frmnews& ui() { return *ui_; }
    NewsDownload& download() { return *download_; }
    QTimer& tmrgo() { return *tmrgo_; }

    // NewsView
    void showStatus(const std::string& text) override;
    void appendRaw(std::string_view bytes) override;
    void appendNews(const std::string& text) override;
    void stopDownloadTimer() override;
    void focusClose() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc, the Cancel key: closes the window.
    void reject() override;

private:
    void runDownload();

    std::unique_ptr<Ui::frmnews> ui_;
    std::unique_ptr<NewsDownload> download_;
    std::function<void(std::function<void()>)> run_;
    QTimer* tmrgo_ = nullptr;
    bool closed_ = false;
    bool centred_ = false;
};

}  // namespace popsweep
