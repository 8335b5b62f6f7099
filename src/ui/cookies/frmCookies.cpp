/*
 * Shows the cookie manager's cookies and cache as two check-box lists and its words as a plain
 * list, and turns clicks into manager calls. Each click is wrapped by command(), which hands it to
 * the command runner and drops it if the dialog was destroyed before it ran. The manager calls
 * back through the view methods: listingStarted empties both models and disables their pages,
 * listingFinished resets them to the manager's present lists, and ticksChanged and wordsChanged
 * refresh ticks and words. A close asked for during a listing cancels it and waits for
 * listingFinished.
 */
#include "ui/cookies/frmCookies.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include "ui_frmCookies.h"

namespace popsweep {

CheckListModel::CheckListModel(CookieManager& manager, CookieManager::List list, QObject* parent)
    : QAbstractListModel(parent), manager_(manager), list_(list) {}

int CheckListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the root has rows, and their count is the size taken at the last reset,
    // not the manager's live size.
    return parent.isValid() ? 0 : rows_;
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const {
    const auto& items = manager_.items(list_);
    // A row must lie inside both the count at reset and the manager's present list, so a list that
    // shrank since the reset gives empty data instead of reading past its end.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= static_cast<int>(items.size()))
        return {};
    const CheckItem& item = items[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(item.name);
        case Qt::CheckStateRole:
            return item.ticked ? Qt::Checked : Qt::Unchecked;
        case Qt::ToolTipRole:
            return QString::fromStdString(item.browser + " (profile " + item.profile + ")");
        default:
            return {};
    }
}

bool CheckListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only ticks can be edited, and not while the manager is listing; the new tick goes to the
    // manager and only that row's check state is repainted.
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rows_ ||
        manager_.listing())
        return false;
    manager_.setTicked(list_, static_cast<std::size_t>(index.row()),
                       value.value<Qt::CheckState>() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags CheckListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

void CheckListModel::reset(bool empty) {
    beginResetModel();
    // reset(true) shows no rows while the manager builds its lists; reset() then takes the list's
    // full size.
    rows_ = empty ? 0 : static_cast<int>(manager_.items(list_).size());
    endResetModel();
}

void CheckListModel::ticksChanged() {
    // Repaints the check boxes of every row at once; with no rows nothing is emitted, since
    // index(rows_ - 1) would not exist.
    if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1), {Qt::CheckStateRole});
}

frmCookies::frmCookies(CookieManager& manager, CommandRunner run, const QIcon& icon,
                       QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      manager_(manager),
      run_(std::move(run)),
      ui_(std::make_unique<Ui::frmCookies>()) {
    ui_->setupUi(this);
    setFixedSize(460, 420);
    setModal(true);
    setWindowIcon(icon);
    ui_->Imagen->setPixmap(icon.pixmap(32, 32));
    cookiesModel_ = new CheckListModel(manager_, CookieManager::List::Cookies, this);
    cacheModel_ = new CheckListModel(manager_, CookieManager::List::Cache, this);
    // Both check lists get the same view settings and an event filter on their viewport, where
    // eventFilter catches right clicks.
    for (auto [view, model] :
         {std::pair{ui_->lstCookies, cookiesModel_}, std::pair{ui_->lstCache, cacheModel_}}) {
        view->setModel(model);
        view->setUniformItemSizes(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        view->viewport()->installEventFilter(this);
    }
    ui_->lstWords->setSelectionMode(QAbstractItemView::SingleSelection);
    // Registers the dialog as the manager's view, so listing, tick, word and status callbacks
    // reach the methods below.
    manager_.attach(*this);
    wire();
    // Centred on the screen.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        // Centres the dialog on the available area of the parent's screen, or of the primary
        // screen when there is no parent.
        move(screen->availableGeometry().center() - rect().center());
    }
}

frmCookies::~frmCookies() = default;

void frmCookies::command(std::function<void()> c) {
    // The dialog may be gone by the time a deferred command runs.
    QPointer<frmCookies> self(this);
    // The guarded pointer is checked when the runner finally calls the command; c still uses this,
    // so the check has to come first.
    run_([self, c = std::move(c)] {
        if (self) c();
    });
}

void frmCookies::wire() {
    using List = CookieManager::List;
    // Each page toggle shows its own page when switched on; showPage hides the other two.
    connect(ui_->opCookie, &QPushButton::toggled, this, [this](bool on) {
        if (on) showPage(ui_->fr1);
    });
    connect(ui_->opCache, &QPushButton::toggled, this, [this](bool on) {
        if (on) showPage(ui_->fr2);
    });
    connect(ui_->opWords, &QPushButton::toggled, this, [this](bool on) {
        if (on) showPage(ui_->fr3);
    });
    connect(ui_->cmdDelete, &QPushButton::clicked, this,
            [this] { command([this] { deleteTicked(List::Cookies); }); });
    connect(ui_->cmdCache, &QPushButton::clicked, this,
            [this] { command([this] { deleteTicked(List::Cache); }); });
    connect(ui_->cmdResetCookies, &QPushButton::clicked, this,
            [this] { command([this] { reset(List::Cookies); }); });
    connect(ui_->cmdResetCache, &QPushButton::clicked, this,
            [this] { command([this] { reset(List::Cache); }); });
    // The filter button is enabled only while the filter field holds text.
    connect(ui_->txtFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { ui_->cmdFilter->setEnabled(!text.isEmpty()); });
    connect(ui_->cmdFilter, &QPushButton::clicked, this,
            [this] { command([this] { filterByExtension(); }); });
    connect(ui_->cmdFilterWords, &QPushButton::clicked, this,
            [this] { command([this] { manager_.TickCookiesByWord(); }); });
    connect(ui_->cmdClose, &QPushButton::clicked, this, [this] { close(); });
    // A click, or the arrow keys, on a word.
    connect(ui_->lstWords, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { wordClicked(ui_->lstWords->row(item)); });
    connect(ui_->lstWords, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) wordClicked(row);
    });
    connect(ui_->cmdA, &QPushButton::clicked, this, [this] {
        command([this] {
            // The field is read when the command runs, not when the button was clicked, so a
            // deferred command adds the text the field holds at that time.
            manager_.AddWord(ui_->txtWord->text().toStdString());
            afterWordEdit();
        });
    });
    connect(ui_->cmdM, &QPushButton::clicked, this, [this] {
        command([this] {
            // currentRow is -1 when no word is selected; it goes to the manager as it is.
            manager_.ModifyWord(ui_->lstWords->currentRow(), ui_->txtWord->text().toStdString());
            afterWordEdit();
        });
    });
    connect(ui_->cmdD, &QPushButton::clicked, this, [this] {
        command([this] {
            manager_.DeleteWord(ui_->lstWords->currentRow());
            afterWordEdit();
        });
    });
}

void frmCookies::load() {
    for (const FormText& text : manager_.ApplyCookiesTexts()) {
        // Captions go by object name to buttons only; a name that matches no button is skipped,
        // and an empty tooltip keeps the existing one.
        auto* button = findChild<QAbstractButton*>(QString::fromStdString(text.objectName));
        if (!button) continue;
        button->setText(QString::fromStdString(text.caption));
        if (!text.toolTip.empty()) button->setToolTip(QString::fromStdString(text.toolTip));
    }
    showPage(ui_->fr1);
    // The manager's Load runs here directly, not through the command runner, under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    manager_.Load();
    QApplication::restoreOverrideCursor();
}

void frmCookies::showPage(QWidget* page) {
    for (QWidget* frame : {ui_->fr1, ui_->fr2, ui_->fr3}) frame->setVisible(frame == page);
}

void frmCookies::listingStarted() {
    // Both models drop to zero rows before the manager fills its lists, so the views never read a
    // half-made list; the pages stay disabled until listingFinished.
    cookiesModel_->reset(true);
    cacheModel_->reset(true);
    ui_->fr1->setEnabled(false);
    ui_->fr2->setEnabled(false);
    ui_->lblStatus->hide();
    ui_->lblProgress->setText(QStringLiteral("Reading the browsers' cookies and cache..."));
    ui_->lblProgress->show();
}

void frmCookies::listingProgress(std::size_t entries) {
    // The count is formatted in the user's locale, so 12345 may show with a group separator.
    ui_->lblProgress->setText(QStringLiteral("Reading the browsers' stores: %1 entries")
                                  .arg(QLocale().toString(static_cast<qulonglong>(entries))));
}

void frmCookies::listingFinished() {
    cookiesModel_->reset();
    cacheModel_->reset();
    ui_->lblTotal->setText(QString::fromStdString(manager_.totalText()));
    ui_->fr1->setEnabled(true);
    ui_->fr2->setEnabled(true);
    ui_->lblProgress->hide();
    ui_->lblStatus->show();
    // A close held back by closeEvent or reject is retried by posting close() to the event loop;
    // the listing is over by then, so closeEvent lets it through.
    if (closePending_) {
        // Once the listing's caller has returned.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void frmCookies::ticksChanged() {
    cookiesModel_->ticksChanged();
    cacheModel_->ticksChanged();
}

void frmCookies::wordsChanged() {
    // Made again from the file: no word is selected afterwards.
    const QSignalBlocker quiet(ui_->lstWords);
    ui_->lstWords->clear();
    for (const std::string& word : manager_.words())
        ui_->lstWords->addItem(QString::fromStdString(word));
    ui_->lstWords->setCurrentRow(-1);
    ui_->cmdD->setEnabled(manager_.wordEditEnabled());
    ui_->cmdM->setEnabled(manager_.wordEditEnabled());
}

void frmCookies::statusChanged(const std::string& status) {
    ui_->lblStatus->setText(QString::fromStdString(status));
    ui_->lblStatus->setToolTip(QString::fromStdString(status));
}

bool frmCookies::eventFilter(QObject* watched, QEvent* event) {
    // A right press on either list's viewport ticks that whole list through the command runner and
    // is consumed, so the view never sees it.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (watched == ui_->lstCookies->viewport()) {
            command([this] { tickAll(CookieManager::List::Cookies); });
            return true;
        }
        if (watched == ui_->lstCache->viewport()) {
            command([this] { tickAll(CookieManager::List::Cache); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmCookies::closeEvent(QCloseEvent* event) {
    // A close during a listing only cancels it and is ignored; closePending_ makes listingFinished
    // close the dialog.
    if (manager_.listing()) {
        manager_.cancelListing();
        closePending_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmCookies::reject() {
    // Esc and the close box: the same wait for a listing under way.
    if (manager_.listing()) {
        manager_.cancelListing();
        closePending_ = true;
        return;
    }
    QDialog::reject();
}

void frmCookies::tickAll(CookieManager::List list) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    manager_.TickAll(list);
    QApplication::restoreOverrideCursor();
}

void frmCookies::reset(CookieManager::List list) {
    manager_.ResetTicks(list);
    (list == CookieManager::List::Cookies ? ui_->lstCookies : ui_->lstCache)->scrollToTop();
}

void frmCookies::deleteTicked(CookieManager::List list) {
    // The filter field's text as it stands when the command runs goes to the delete call.
    const std::string filter = ui_->txtFilter->text().toStdString();
    if (list == CookieManager::List::Cookies) {
        manager_.DeleteTickedCookies(filter);
    } else {
        manager_.DeleteTickedCache(filter);
    }
}

void frmCookies::filterByExtension() {
    // The field is disabled during the call and cleared afterwards, so each filter is used once;
    // focus then moves to the cache list.
    ui_->txtFilter->setEnabled(false);
    manager_.GetCacheURLList(ui_->txtFilter->text().toStdString());
    ui_->txtFilter->clear();
    ui_->txtFilter->setEnabled(true);
    ui_->lstCache->setFocus();
}

void frmCookies::wordClicked(int row) {
    // The manager's answer for the row fills the edit field, and delete and modify follow
    // wordEditEnabled.
    ui_->txtWord->setText(QString::fromStdString(manager_.ClickWord(row)));
    ui_->cmdD->setEnabled(manager_.wordEditEnabled());
    ui_->cmdM->setEnabled(manager_.wordEditEnabled());
}

// Only the edit field is cleared; the word list itself changes through wordsChanged.
void frmCookies::afterWordEdit() { ui_->txtWord->clear(); }

}  // namespace popsweep
