#include "ui/news/frmnews.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "ui_frmnews.h"

namespace popsweep {

namespace {

// The core hands over bytes in the locale's encoding, line breaks as CR LF.
QString Shown(std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

void AppendAtEnd(QPlainTextEdit* box, const QString& text) {
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

}  // namespace

frmnews::frmnews(std::unique_ptr<NewsDownload> download,
                 std::function<void(std::function<void()>)> run, QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::frmnews>()),
      download_(std::move(download)),
      run_(std::move(run)) {
    ui_->setupUi(this);
    setFixedSize(size());
    // Modal without an event loop of its own: the main window waits, the scan does not.
    setWindowModality(Qt::ApplicationModal);
    ui_->txtsucio->hide();

    tmrgo_ = new QTimer(this);
    tmrgo_->setInterval(1000);
    connect(tmrgo_, &QTimer::timeout, this, [this] { runDownload(); });
    connect(ui_->cmdRefresh, &QPushButton::clicked, this, [this] {
        if (download_->running()) return;
        ui_->txtnews->clear();
        ui_->txtsucio->clear();
        runDownload();
    });
    connect(ui_->cmdClose, &QPushButton::clicked, this, [this] { close(); });

    // Load: both boxes empty, the timer on; its first tick downloads.
    ui_->txtnews->clear();
    ui_->txtsucio->clear();
    tmrgo_->start();
}

frmnews::~frmnews() = default;

void frmnews::runDownload() {
    QPointer<frmnews> self(this);
    run_([self] {
        if (!self || self->closed_ || self->download_->running()) return;
        self->ui_->cmdRefresh->setEnabled(false);
        self->download_->DownloadNews(*self);
        // Closed while it ran: the window waited for the download to let go.
        if (self->closed_) {
            self->deleteLater();
            return;
        }
        self->ui_->cmdRefresh->setEnabled(true);
    });
}

void frmnews::showStatus(const std::string& text) {
    ui_->lblstatus->setText(QString::fromStdString(text));
}

void frmnews::appendRaw(std::string_view bytes) { AppendAtEnd(ui_->txtsucio, Shown(bytes)); }

void frmnews::appendNews(const std::string& text) { AppendAtEnd(ui_->txtnews, Shown(text)); }

void frmnews::stopDownloadTimer() { tmrgo_->stop(); }

void frmnews::focusClose() { ui_->cmdClose->setFocus(); }

void frmnews::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (centred_) return;
    centred_ = true;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

void frmnews::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closed_) return;
    closed_ = true;
    tmrgo_->stop();
    // A download under way stops at its next step and closes its socket; the
    // window goes once it has (see runDownload).
    download_->cancel();
    if (!download_->running()) deleteLater();
}

void frmnews::reject() { close(); }

}  // namespace popsweep
