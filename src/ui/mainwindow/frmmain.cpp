#include "ui/mainwindow/frmmain.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/main_commands.h"
#include "app/scramble.h"
#include "ports/window_events.h"
#include "rules/rule_store.h"
#include "ui/cookies/frmCookies.h"
#include "ui/dialogs/frmClass.h"
#include "ui/dialogs/frmoptions.h"
#include "ui/dialogs/frmaddurl.h"
#include "ui/dialogs/frmbusca.h"
#include "ui/dialogs/frmtitulos.h"
#include "ui/icons.h"
#include "ui/mainwindow/rule_list_delegate.h"
#include "ui/news/frmnews.h"
#include "ui_frmmain.h"

namespace popsweep {

frmmain::frmmain(MainCommands& commands, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      commands_(commands),
      ui_(std::make_unique<Ui::frmmain>()) {
    ui_->setupUi(this);
    setWindowIcon(ProgramIcon(true));
    showLogo(false);
    ui_->lsttoclose->setItemDelegate(new RuleListDelegate(ui_->lsttoclose));
    ui_->lsttoclose->setUniformItemSizes(true);
    // Fixed single border at the designed size.
    const QSize client = ui_->centralwidget->childrenRect().united(QRect(0, 0, 393, 250)).size();
    ui_->centralwidget->setFixedSize(client);
    setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());

    languageActions_ << ui_->mnuFileLanguage_tipo;
    markDefaultMenuItems();

    TimerBusca_ = new QTimer(this);
    connect(TimerBusca_, &QTimer::timeout, this, [this] {
        commands_.ScanCycle();
        afterCycle();
    });
    scanWake_ = new QTimer(this);
    scanWake_->setSingleShot(true);
    connect(scanWake_, &QTimer::timeout, this, [this] {
        commands_.ScanWakeUp();
        afterCycle();
    });
    tmrrefresh_ = new QTimer(this);
    tmrrefresh_->setInterval(10000);
    connect(tmrrefresh_, &QTimer::timeout, this, [this] { refreshTrayIcon(); });
    tmrrefresh_->start();

    tray_ = new QSystemTrayIcon(windowIcon(), this);
    // A right click pops the File menu up at the pointer; a double click brings
    // the window back.
    tray_->setContextMenu(ui_->mnuFile);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r != QSystemTrayIcon::DoubleClick) return;
        runCommand([this] {
            commands_.RestoreFromTray();
            markDefaultMenuItems();
        });
    });

    // One filter on the application sees every event of the window's controls
    // first (key preview), the logo's clicks among them.
    qApp->installEventFilter(this);
    wireCommands();
}

void frmmain::wireCommands() {
    const auto on = [this](QAction* action, auto slot) {
        connect(action, &QAction::triggered, this, [this, slot] { runCommand(slot); });
    };
    const auto click = [this](QAbstractButton* button, auto slot) {
        connect(button, &QAbstractButton::clicked, this, [this, slot] { runCommand(slot); });
    };
    click(ui_->cmdEnable, [this] { commands_.Enable(); });
    on(ui_->mnuFile_enable, [this] { commands_.Enable(); });
    click(ui_->cmdDisable, [this] { commands_.Disable(); });
    on(ui_->mnuFile_disable, [this] { commands_.Disable(); });
    click(ui_->cmdDelete, [this] { deleteSelectedRule(); });
    on(ui_->mnuFile_del, [this] { deleteSelectedRule(); });
    click(ui_->cmdSearch, [this] { commands_.Search(); });
    on(ui_->mnuFile_search, [this] { commands_.Search(); });
    on(ui_->mnuclear, [this] { commands_.ClearList(); });
    on(ui_->mnupanic, [this] { commands_.Panic(); });
    on(ui_->mnuViewLog, [this] { commands_.ViewLog(); });
    on(ui_->mnuFile_Cookie, [this] { commands_.CookieManagerCommand(); });
    // The engine owns the check mark; a click asks it to switch.
    on(ui_->mnuFile_safe, [this] { commands_.ToggleSafeMode(); });
    on(ui_->mnuFile_show, [this] {
        commands_.RestoreFromTray();
        markDefaultMenuItems();
    });
    on(ui_->mnuFile_Exit, [this] { commands_.ExitCommand(); });
    on(ui_->mnuHelp_about, [this] { commands_.About(); });
    on(ui_->mnuFileLanguage_tipo, [this] { commands_.ChooseLanguage(0); });
    click(ui_->cmdOptions, [this] { commands_.Options(); });
    on(ui_->mnuFile_options, [this] { commands_.Options(); });
    // Available on the NT family only (showIpSpamItem).
    on(ui_->mnuFile_W2K, [this] { commands_.BlockIpSpam(); });
    // Unavailable, as designed: nothing enables this item.
    on(ui_->mnuNewBrow, [this] { openBrowserClassDialog(); });
    click(ui_->cmdAdd, [this] { commands_.AddTitle(AddTitleOpening::Button); });
    on(ui_->mnuFile_add, [this] { commands_.AddTitle(AddTitleOpening::Menu); });
    click(ui_->cmdModify, [this] { commands_.AddTitle(AddTitleOpening::Modify); });
    on(ui_->mnuFile_modify, [this] { commands_.AddTitle(AddTitleOpening::Modify); });
    on(ui_->mnuFile_duplicated, [this] { commands_.SearchRule(); });
    on(ui_->mnuHelp_read, [this] { commands_.ReadNews(); });
    on(ui_->mnuHelp_web, [this] { commands_.VisitWebSite(); });
    on(ui_->mnuHelp_mail, [this] { commands_.SendMail(); });
    // Check for Updates stays unavailable: the form greys it and nothing enables it.
    on(ui_->mnuHelp_updates, [this] { commands_.CheckForUpdates(); });

    // Selection, not the current row: the list makes its first entry current
    // (without selecting it) when it takes the focus.
    connect(ui_->lsttoclose, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = ui_->lsttoclose->selectedItems();
        if (!selected.isEmpty()) ruleSelected(ui_->lsttoclose->row(selected.front()));
    });
    connect(ui_->txtbusca, &QLineEdit::textChanged, this,
            [this](const QString& text) { windowTitleTextChanged(text); });
}

frmmain::~frmmain() { delete options_; }

void frmmain::ruleSelected(int row) {
    if (row < 0) return;
    ui_->mnuFile_del->setEnabled(true);
    ui_->cmdDelete->setEnabled(true);
    ui_->cmdModify->setEnabled(true);
    ui_->mnuFile_modify->setEnabled(true);
    const std::string text = RuleTextOf(ui_->lsttoclose->item(row)->text().toStdString());
    ui_->txtbusca->setText(QString::fromStdString(text));
    // Only a selection the user made reaches the clipboard: a pop-up closed by
    // the scan must not wipe what the user had copied.
    if (!selectingForScan_) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(ScrambleText(text)));
    }
}

void frmmain::windowTitleTextChanged(const QString& text) {
    const auto special = CaptionForText(ScrambleText(text.toStdString()));
    setWindowTitle(QString::fromStdString(special ? special->caption : windowTitle_));
    if (special && special->restingLogo) showLogo(true);
    ui_->cmdModify->setEnabled(!text.isEmpty());
}

void frmmain::deleteSelectedRule() {
    if (!commands_.DeleteRule(ui_->lsttoclose->currentRow())) return;
    ui_->cmdDelete->setEnabled(false);
    ui_->mnuFile_del->setEnabled(false);
    ui_->txtbusca->clear();
    ui_->lsttoclose->viewport()->update();
}

std::function<void(std::function<void()>)> frmmain::commandRunner() {
    return [this](std::function<void()> command) { runCommand(std::move(command)); };
}

// Modal for the program's windows, but without an event loop of its own: the
// scan timer and everything else go on as before.
void frmmain::openSearchAndAddDialog() {
    if (searchAdd_) {
        searchAdd_->raise();
        searchAdd_->activateWindow();
        return;
    }
    searchAdd_ = new frmtitulos(commands_.dialogPorts(), commandRunner(), this);
    searchAdd_->setWindowModality(Qt::ApplicationModal);
    searchAdd_->show();
}

void frmmain::openAddTitleDialog(AddTitleOpening how) {
    // One dialog at a time: a later opening brings it forward as it is, and
    // Modify fills it first.
    if (!addTitle_) {
        addTitle_ = new frmaddurl(commands_.dialogPorts(), *this, commandRunner(),
                                  IconPicture(true, 64), this);
        if (how == AddTitleOpening::Menu || how == AddTitleOpening::ListDoubleClick) {
            addTitle_->setWindowModality(Qt::ApplicationModal);
        }
    }
    if (how == AddTitleOpening::Modify) {
        const int selected = selectedRule();
        const std::string entry =
            selected < 0 ? std::string() : ui_->lsttoclose->item(selected)->text().toStdString();
        addTitle_->logic().PrepareModify(ui_->txtbusca->text().toStdString(), RuleMarkerOf(entry));
    }
    addTitle_->show();
    addTitle_->raise();
    addTitle_->activateWindow();
}

void frmmain::openSearchRuleDialog() {
    if (!searchRule_) {
        searchRule_ = new frmbusca(commands_.dialogPorts(), *this, commandRunner(),
                                   ui_->logo->pixmap(), this);
    }
    searchRule_->show();
    searchRule_->raise();
    searchRule_->activateWindow();
}

frmaddurl* frmmain::addTitleDialog() const { return addTitle_; }
frmtitulos* frmmain::searchAndAddDialog() const { return searchAdd_; }
frmbusca* frmmain::searchRuleDialog() const { return searchRule_; }

int frmmain::selectedRule() const {
    const auto selected = ui_->lsttoclose->selectedItems();
    return selected.isEmpty() ? -1 : ui_->lsttoclose->row(selected.front());
}

void frmmain::showRule(int position) {
    if (position < 0 || position >= ui_->lsttoclose->count()) return;
    ui_->lsttoclose->setCurrentRow(position);
    ui_->lsttoclose->scrollToItem(ui_->lsttoclose->item(position));
}

void frmmain::clearWindowTitleBox() { ui_->txtbusca->clear(); }

void frmmain::openCookieManager() {
    // The tray menu still reaches the command while the manager is open.
    if (cookieManager_) {
        cookieManager_->raise();
        cookieManager_->activateWindow();
        return;
    }
    const auto manager = commands_.MakeCookieManager();
    frmCookies dialog(
        *manager, [this](std::function<void()> command) { runCommand(std::move(command)); },
        windowIcon(), this);
    cookieManager_ = &dialog;
    // The lists are read once the dialog shows, from its own event loop, so
    // the window is drawn and answers while a large store is read.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.load(); });
    dialog.exec();
    cookieManager_ = nullptr;
}

void frmmain::openOptionsDialog() {
    if (options_) {
        options_->raise();
        options_->activateWindow();
        return;
    }
    // Modeless and without a parent: it stays up while the main window waits
    // in the tray, and the scan timer goes on ticking.
    options_ = new frmoptions(commands_.OptionsContext(), windowIcon());
    options_->show();
    options_->raise();
    options_->activateWindow();
}

void frmmain::showIpSpamItem(bool available, bool checked) {
    ui_->mnuFile_W2K->setEnabled(available);
    ui_->mnuFile_W2K->setCheckable(true);
    ui_->mnuFile_W2K->setChecked(checked);
}

void frmmain::openBrowserClassDialog() {
    // Modal to the program, though shown without an event loop of its own, so
    // the scan goes on.
    auto* dialog = new frmClass(commands_.Windows(), commands_.Runtime(), IconPicture(true, 64));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

frmnews* frmmain::newsWindow() const { return news_.data(); }

void frmmain::openNewsWindow() {
    if (news_) {
        news_->raise();
        news_->activateWindow();
        return;
    }
    auto download = commands_.MakeNewsDownload();
    if (!download) return;
    // A window of its own, not a child of this one: it shows while this one
    // waits hidden in the tray.
    news_ = new frmnews(std::move(download),
                        [this](std::function<void()> command) { runCommand(std::move(command)); });
    news_->show();
}

void frmmain::runCommand(std::function<void()> command) {
    if (commands_.ScanRunning()) {
        deferred_.push_back(std::move(command));
        return;
    }
    command();
    // The command may have used the connection (Search, Panic).
    takeWindowEvents();
}

void frmmain::runDeferredCommands() {
    auto commands = std::move(deferred_);
    deferred_.clear();
    for (auto& command : commands) runCommand(std::move(command));
}

void frmmain::afterCycle() {
    // A cycle that this one's yield started is still under way: it does this.
    if (commands_.ScanRunning()) return;
    // Commands that came while the cycle yielded run now, from the event loop
    // itself: a box one of them opens must not hold this slot, or the timer
    // would not tick again until it closed.
    if (!deferred_.empty()) {
        QMetaObject::invokeMethod(this, [this] { runDeferredCommands(); }, Qt::QueuedConnection);
    }
    takeWindowEvents();
}

void frmmain::watchWindowEvents(WindowEvents& events) {
    delete windowEventsNotifier_;
    windowEventsNotifier_ = nullptr;
    windowEvents_ = &events;
    if (events.fileDescriptor() < 0) return;
    windowEventsNotifier_ =
        new QSocketNotifier(events.fileDescriptor(), QSocketNotifier::Read, this);
    // The slot only drains and asks: the cycle itself runs from the event loop
    // (wakeScanAfter), so nothing nests inside the notifier.
    connect(windowEventsNotifier_, &QSocketNotifier::activated, this,
            [this] { takeWindowEvents(); });
    takeWindowEvents();
}

void frmmain::takeWindowEvents() {
    if (!windowEvents_) return;
    if (windowEvents_->drainChanges()) commands_.WindowsChanged();
    // While a cycle is already asked for, more changes add nothing to it: the
    // descriptor is left alone until the cycle has run, which bounds how often
    // a storm of changes wakes the program to the rate of its cycles.
    if (windowEventsNotifier_) windowEventsNotifier_->setEnabled(!commands_.ScanRequested());
}

void frmmain::wakeScanAfter(std::int64_t milliseconds) {
    scanWake_->start(static_cast<int>(std::min<std::int64_t>(milliseconds, 60'000)));
}

void frmmain::hotKeyPressed(int id) {
    runCommand([this, id] { commands_.DispatchHotKey(id); });
}

void frmmain::setTrayAvailability(std::function<bool()> available) {
    trayAvailable_ = std::move(available);
}

bool frmmain::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: the window sees a key before its controls do. Esc hides it
    // in the tray, whichever control has the focus.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        runCommand([this] { commands_.MinimiseToTray(); });
        return true;
    }
    if (watched == ui_->lsttoclose->viewport() &&
        (event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (event->type() == QEvent::MouseButtonRelease && button == Qt::RightButton) {
            runCommand([this] { commands_.SearchRule(); });
        } else if (event->type() == QEvent::MouseButtonDblClick && button == Qt::LeftButton) {
            runCommand([this] { commands_.AddTitle(AddTitleOpening::ListDoubleClick); });
        }
    }
    if (watched == ui_->logo) {
        if (event->type() == QEvent::MouseButtonPress) {
            ui_->logo->setPixmap(EyesPicture(64));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            showLogo(logoResting_);
            if (ui_->logo->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                runCommand([this, text = ui_->txtbusca->text().toStdString()] {
                    commands_.LogoClicked(text);
                });
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmmain::showLogo(bool resting) {
    logoResting_ = resting;
    ui_->logo->setPixmap(IconPicture(!resting, 64));
}

void frmmain::markDefaultMenuItems() {
    for (QAction* item : {ui_->mnuFile_Exit, ui_->mnuHelp_about}) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
}

void frmmain::setCaption(const std::string& caption) {
    windowTitle_ = caption;
    setWindowTitle(QString::fromStdString(caption));
    ui_->lbltitulo->setText(windowTitle());
    tray_->setToolTip(windowTitle());
}

void frmmain::setViewLogAvailable(bool available) { ui_->mnuViewLog->setEnabled(available); }

void frmmain::setListTabStops() { ui_->lsttoclose->viewport()->update(); }

void frmmain::showEnabledState(bool enabled) {
    ui_->cmdEnable->setEnabled(!enabled);
    ui_->mnuFile_enable->setEnabled(!enabled);
    ui_->cmdDisable->setEnabled(enabled);
    ui_->mnuFile_disable->setEnabled(enabled);
    enabled_ = enabled;
    refreshTrayIcon();
}

void frmmain::refreshTrayIcon() {
    tray_->setIcon(ProgramIcon(enabled_));
    tray_->setToolTip(QString::fromStdString(windowTitle_));
    // A tray host that went away takes the only way back to a hidden window
    // with it: the window waits minimised in the task list instead.
    if (inTray_ && isHidden() && !trayAvailable_()) showMinimized();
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

bool frmmain::isMinimised() const { return inTray_ || isMinimized(); }

bool frmmain::isShown() const { return isVisible() && !isMinimized(); }

void frmmain::selectRule(int position) {
    selectingForScan_ = true;
    ui_->lsttoclose->setCurrentRow(position);
    selectingForScan_ = false;
}

void frmmain::showSafeModeChecked(bool checked) { ui_->mnuFile_safe->setChecked(checked); }

void frmmain::showTrayOnlyItems(bool shown) {
    ui_->mnuFile_show->setVisible(shown);
    ui_->mnuFile_safe->setVisible(shown);
    ui_->Separador13->setVisible(shown);
}

void frmmain::placeBottomRight() {
    // The corner of the screen's work area, so a panel does not cover the window.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.right() + 1 - outer.width(), area.bottom() + 1 - outer.height());
}

void frmmain::hideToTray() {
    inTray_ = true;
    showTrayOnlyItems(true);
    tray_->show();
    // Without a notification area a hidden window could never be brought back:
    // it is minimised like any other window, into the task list.
    if (trayAvailable_()) {
        hide();
    } else {
        showMinimized();
    }
}

void frmmain::restoreFromTray() {
    inTray_ = false;
    showTrayOnlyItems(false);
    showNormal();
    placeBottomRight();
    raise();
    activateWindow();
}

void frmmain::showAtStart() {
    tray_->show();
    show();
    placeBottomRight();
}

void frmmain::applyCaptions(const std::vector<std::pair<std::string, std::string>>& captions) {
    for (const auto& [name, text] : captions) {
        const QString objectName = QString::fromStdString(name);
        const QString caption = QString::fromStdString(text);
        if (auto* button = findChild<QAbstractButton*>(objectName)) {
            button->setText(caption);
        } else if (auto* label = findChild<QLabel*>(objectName)) {
            label->setText(caption);
        } else if (auto* menu = findChild<QMenu*>(objectName)) {
            menu->setTitle(caption);
        } else if (auto* action = findChild<QAction*>(objectName)) {
            action->setText(caption);
        }
    }
}

std::string frmmain::caption(const std::string& objectName) const {
    const QString name = QString::fromStdString(objectName);
    if (auto* button = findChild<QAbstractButton*>(name)) return button->text().toStdString();
    if (auto* label = findChild<QLabel*>(name)) return label->text().toStdString();
    if (auto* menu = findChild<QMenu*>(name)) return menu->title().toStdString();
    if (auto* action = findChild<QAction*>(name)) return action->text().toStdString();
    return {};
}

void frmmain::setLanguageItems(const std::vector<std::string>& names) {
    for (QAction* item : languageActions_.mid(1)) delete item;
    languageActions_ = {ui_->mnuFileLanguage_tipo};
    for (const auto& name : names) {
        auto* item = ui_->mnuFile_language->addAction(QString::fromStdString(name));
        item->setCheckable(true);
        const int index = static_cast<int>(languageActions_.size());
        connect(item, &QAction::triggered, this, [this, index] { commands_.ChooseLanguage(index); });
        languageActions_ << item;
    }
}

void frmmain::checkLanguageItem(int index, bool checked) {
    if (index >= 0 && index < languageActions_.size()) languageActions_[index]->setChecked(checked);
}

void frmmain::removeTrayIcon() { tray_->hide(); }

void frmmain::closeAllWindows() {
    // The program's other windows first, each through its own close handling;
    // the main window last, as its unload ends the program.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible()) window->close();
    }
    close();
}

void frmmain::exitProcess(int code) {
    // Nothing of the window may wake in the last round of events.
    tmrrefresh_->stop();
    // The tray host must hear that the icon is gone before the connection drops.
    QCoreApplication::processEvents();
    std::fflush(nullptr);
    std::_Exit(code);
}

void frmmain::ruleInserted(int position, const std::string& displayEntry) {
    ui_->lsttoclose->insertItem(position, QString::fromStdString(displayEntry));
}

void frmmain::ruleRemoved(int position) {
    // The list would pass the selection on to the next entry: a removed rule
    // leaves nothing selected, so a Modify confirmed later never removes a
    // rule the user did not choose.
    const bool wasSelected = selectedRule() == position;
    {
        const QSignalBlocker quiet(ui_->lsttoclose);
        delete ui_->lsttoclose->takeItem(position);
        if (wasSelected) ui_->lsttoclose->clearSelection();
    }
}

void frmmain::rulesReset(const std::vector<std::string>& displayEntries) {
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(displayEntries.size()));
    for (const auto& entry : displayEntries) entries << QString::fromStdString(entry);
    ui_->lsttoclose->clear();
    ui_->lsttoclose->addItems(entries);
}

void frmmain::ruleCountChanged(const std::string& caption) {
    ui_->lblTRules->setText(QString::fromStdString(caption));
}

void frmmain::closeEvent(QCloseEvent* event) {
    if (!commands_.QueryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    commands_.Unload();
}

void frmmain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized() && !inTray_) {
        runCommand([this] { commands_.MinimiseToTray(); });
    } else if (!isMinimized() && inTray_ && isVisible()) {
        // Brought back from the task list, where it waits when there is no tray.
        runCommand([this] { commands_.RestoreFromTray(); });
    }
}

}  // namespace popsweep
