/*
 * Qt main window that turns button, menu, timer and tray clicks into calls on Program, and carries
 * out the view requests that Program and the scan engine make back: caption, enabled state,
 * rule-list edits, Safe Mode check mark and tray moves. The scan timer ticks only after
 * setScanInterval has been given a positive interval and startScanTimer has run. inTray_ records a
 * hide to the tray, which isMinimised reports along with a true minimise.
 */
#include "mainwindow/frmmain.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "mainwindow/rule_list_delegate.h"
#include "rules/rule_store.h"
#include "ui_frmmain.h"

namespace popsweep {

// Paints the icon at six sizes. At size 16 the frame is 14.08 by 12.16 pixels, starting at (0.96,
// 1.92), with a 3.2-pixel bar along its top. A disabled icon uses the two grey colours.
QIcon ProgramIcon(bool enabled) {
    // A small pop-up window being swept away: a framed window with a cross.
    QIcon icon;
    const QColor frame = enabled ? QColor(28, 92, 170) : QColor(120, 120, 120);
    const QColor cross = enabled ? QColor(220, 50, 47) : QColor(90, 90, 90);
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        const QRectF window(s * 0.06, s * 0.12, s * 0.88, s * 0.76);
        p.setPen(QPen(frame.darker(140), std::max(1.0, s / 24.0)));
        p.setBrush(Qt::white);
        p.drawRoundedRect(window, s * 0.08, s * 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(frame);
        p.drawRoundedRect(QRectF(window.left(), window.top(), window.width(), s * 0.2), s * 0.08,
                          s * 0.08);
        // The cross's pen grows with the size but never falls below 1.5: 1.78 pixels at 16, about
        // 7.1 at 64.
        p.setPen(QPen(cross, std::max(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap));
        const double l = s * 0.33, r = s * 0.67, t = s * 0.42, b = s * 0.76;
        p.drawLine(QPointF(l, t), QPointF(r, b));
        p.drawLine(QPointF(l, b), QPointF(r, t));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

frmmain::frmmain(Program& program, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      program_(program),
      ui_(std::make_unique<Ui::frmmain>()) {
    ui_->setupUi(this);
    const QIcon icon = ProgramIcon(true);
    setWindowIcon(icon);
    ui_->logo->setPixmap(icon.pixmap(64, 64));
    ui_->lsttoclose->setItemDelegate(new RuleListDelegate(ui_->lsttoclose));
    ui_->lsttoclose->setUniformItemSizes(true);
    // Fixed single border at the designed size.
    const QSize client = ui_->centralwidget->childrenRect().united(QRect(0, 0, 393, 250)).size();
    ui_->centralwidget->setFixedSize(client);
    setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());

    // Commands whose dialogs are not part of this build yet stay unavailable.
    for (QWidget* w : {static_cast<QWidget*>(ui_->cmdAdd), static_cast<QWidget*>(ui_->cmdSearch),
                       static_cast<QWidget*>(ui_->cmdOptions)}) {
        w->setEnabled(false);
    }
    connect(ui_->cmdEnable, &QPushButton::clicked, this, [this] { program_.Enable(); });
    connect(ui_->cmdDisable, &QPushButton::clicked, this, [this] { program_.Disable(); });
    connect(ui_->mnuFile_Exit, &QAction::triggered, this, [this] { program_.ExitCommand(); });
    connect(ui_->mnupanic, &QAction::triggered, this, [this] { program_.Panic(); });
    // The engine owns the check mark; a click asks it to switch.
    connect(ui_->mnuFile_safe, &QAction::triggered, this, [this] { program_.ToggleSafeMode(); });
    // The row is -1 when the list has no current item, for example after clear(), so item(row) is
    // not called for it.
    connect(ui_->lsttoclose, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0) return;
        ui_->cmdDelete->setEnabled(true);
        ui_->cmdModify->setEnabled(true);
        ui_->txtbusca->setText(
            QString::fromStdString(RuleTextOf(ui_->lsttoclose->item(row)->text().toStdString())));
    });

    TimerBusca_ = new QTimer(this);
    // Each tick runs one cycle. The engine drops a tick that arrives while a cycle is still
    // running.
    connect(TimerBusca_, &QTimer::timeout, this, [this] { program_.ScanCycle(); });
    QFont exitFont = ui_->mnuFile_Exit->font();
    exitFont.setBold(true);  // the File menu's default item
    ui_->mnuFile_Exit->setFont(exitFont);

    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setContextMenu(ui_->mnuFile);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) program_.RestoreFromTray();
    });
}

frmmain::~frmmain() = default;

void frmmain::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
    ui_->lbltitulo->setText(windowTitle());
    tray_->setToolTip(windowTitle());
}

void frmmain::setViewLogAvailable(bool available) { viewLogAvailable_ = available; }

void frmmain::setListTabStops() { ui_->lsttoclose->viewport()->update(); }

void frmmain::showEnabledState(bool enabled) {
    ui_->cmdEnable->setEnabled(!enabled);
    ui_->cmdDisable->setEnabled(enabled);
    tray_->setIcon(ProgramIcon(enabled));
}

void frmmain::setScanInterval(int milliseconds) {
    // A timer with no positive interval never ticks.
    scanIntervalUsable_ = milliseconds > 0;
    if (scanIntervalUsable_) TimerBusca_->setInterval(milliseconds);
}

void frmmain::startScanTimer() {
    if (scanIntervalUsable_) TimerBusca_->start();
}

void frmmain::stopScanTimer() { TimerBusca_->stop(); }

// A window hidden in the tray is not in Qt's minimised state, so inTray_ is checked as well.
bool frmmain::isMinimised() const { return inTray_ || isMinimized(); }

bool frmmain::isShown() const { return isVisible() && !isMinimized(); }

void frmmain::selectRule(int position) { ui_->lsttoclose->setCurrentRow(position); }

void frmmain::showSafeModeChecked(bool checked) { ui_->mnuFile_safe->setChecked(checked); }

void frmmain::showTrayOnlyItems(bool shown) {
    ui_->mnuFile_safe->setVisible(shown);
    ui_->Separador13->setVisible(shown);
}

// inTray_ is set before hide(), so isMinimised already reports true while the window goes. The
// Safe Mode item and its separator are shown only while the program sits in the tray.
void frmmain::hideToTray() {
    inTray_ = true;
    showTrayOnlyItems(true);
    tray_->show();
    hide();
}

void frmmain::restoreFromTray() {
    inTray_ = false;
    showTrayOnlyItems(false);
    showNormal();
    raise();
    activateWindow();
}

void frmmain::showAtStart() {
    tray_->show();
    show();
}

void frmmain::removeTrayIcon() { tray_->hide(); }

void frmmain::closeAllWindows() { close(); }

void frmmain::exitProcess(int code) {
    // The tray host must hear that the icon is gone before the connection drops.
    QCoreApplication::processEvents();
    std::fflush(nullptr);
    std::_Exit(code);
}

void frmmain::ruleInserted(int position, const std::string& displayEntry) {
    ui_->lsttoclose->insertItem(position, QString::fromStdString(displayEntry));
}

// takeItem hands ownership of the item to the caller, so it is deleted here.
void frmmain::ruleRemoved(int position) { delete ui_->lsttoclose->takeItem(position); }

// Rebuilds the whole list from the store's current entries in one addItems call.
void frmmain::rulesReset() {
    QStringList entries;
    const auto& rules = program_.rules().toClose();
    entries.reserve(static_cast<qsizetype>(rules.size()));
    for (const auto& entry : rules) entries << QString::fromStdString(entry);
    ui_->lsttoclose->clear();
    ui_->lsttoclose->addItems(entries);
}

void frmmain::ruleCountChanged(const std::string& caption) {
    ui_->lblTRules->setText(QString::fromStdString(caption));
}

void frmmain::closeEvent(QCloseEvent* event) {
    // Program may veto the close. Unload runs only once the close has been accepted.
    if (!program_.QueryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    program_.Unload();
}

void frmmain::changeEvent(QEvent* event) {
    // The base handler runs first. A minimise then sends the program to the tray through Program.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        program_.MinimiseToTray();
    }
}

}  // namespace popsweep
