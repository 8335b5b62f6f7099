// The cookie and cache manager: the Cookies, Cache and Words pages over the
// core's CookieManager. Every command reaches the manager through the main
// window's command runner, so that none runs inside a scan cycle.
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <functional>
#include <memory>

#include "cookies/cookie_manager.h"

namespace Ui {
class frmCookies;
}

namespace popsweep {

// One of the manager's lists as a list of check boxes. It shows the rows the
// manager had when it was last reset, so a listing under way is not seen half made.
class CheckListModel : public QAbstractListModel {
    Q_OBJECT

public:
    CheckListModel(CookieManager& manager, CookieManager::List list, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes the manager's list as it stands (0 rows while it is being made).
    void reset(bool empty = false);
    void ticksChanged();

private:
    CookieManager& manager_;
    CookieManager::List list_;
    int rows_ = 0;
};

class frmCookies : public QDialog, public CookieManagerView {
    Q_OBJECT

public:
    using CommandRunner = std::function<void(std::function<void()>)>;
    // `run` runs a command now or once the scan cycle under way is over.
    frmCookies(CookieManager& manager, CommandRunner run, const QIcon& icon,
               QWidget* parent = nullptr);
    ~frmCookies() override;

    Ui::frmCookies& ui() { return *ui_; }
    CheckListModel& cookiesModel() { return *cookiesModel_; }
    CheckListModel& cacheModel() { return *cacheModel_; }

    // The dialog's load: texts, both lists, the word list.
    void load();

    // CookieManagerView
    void listingStarted() override;
    void listingProgress(std::size_t entries) override;
    void listingFinished() override;
    void ticksChanged() override;
    void wordsChanged() override;
    void statusChanged(const std::string& status) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void wire();
    void showPage(QWidget* page);
    void command(std::function<void()> c);
    void tickAll(CookieManager::List list);
    void reset(CookieManager::List list);
    void deleteTicked(CookieManager::List list);
    void filterByExtension();
    void wordClicked(int row);
    void afterWordEdit();

    CookieManager& manager_;
    CommandRunner run_;
    std::unique_ptr<Ui::frmCookies> ui_;
    CheckListModel* cookiesModel_ = nullptr;
    CheckListModel* cacheModel_ = nullptr;
    // A close asked for while a listing runs waits for its end.
    bool closePending_ = false;
};

}  // namespace popsweep
