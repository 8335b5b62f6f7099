// The Search & Add a Window dialog's logic (form frmtitulos): the titles of the
// open browser windows, one of which the user trims into a rule, or whose
// window the user closes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/rule_dialogs.h"
#include "engine/snapshot.h"

namespace popsweep {

class TitleSuffixes;

class SearchAddView {
public:
    virtual ~SearchAddView() = default;
    // Captions by object name; "frmtitulos" is the window's own.
    virtual void setCaption(const std::string& objectName, const std::string& text) = 0;
    // lstsearch, whole; then one entry less.
    virtual void showTitles(const std::vector<std::string>& titles) = 0;
    virtual void removeTitle(int index) = 0;
    virtual void showText(const std::string& text) = 0;
    virtual void showPosition(TextPosition position) = 0;
    virtual void showCloseChecked(bool checked) = 0;
    virtual void setAddEnabled(bool enabled) = 0;
    virtual void setCloseEnabled(bool enabled) = 0;
    // Closes and discards the dialog.
    virtual void unload() = 0;
};

// The text the list shows for a browser window's title: the title up to the
// first " - Microsoft Internet Explorer", or, without that, the title less the
// browser's suffix that ends it (" — Mozilla Firefox", " - Chromium", ...), so
// that a rule made of it names the page itself.
std::string ShownTitleOf(std::string_view title, const TitleSuffixes& suffixes);

class SearchAddDialog {
public:
    SearchAddDialog(RuleDialogPorts ports, SearchAddView& view);

    // Captions, drop shadow, the settings re-read, ChkClose from Close, and the
    // lists from the snapshot the opener took.
    void Load();
    // cmdRefresh and F5: a new snapshot, and the lists again.
    void Refresh();
    // A click on entry `index` of lstsearch.
    void SelectTitle(int index);
    void TextChanged(const std::string& text);
    void PositionChosen(TextPosition position);
    // cmdAdd or Enter; a double click selects first.
    void Add();
    void DoubleClickTitle(int index);
    // cmdClose: asks the selected title's window to close, then refreshes.
    void CloseWindow();
    // A click on ChkClose: Close follows it and the settings are written at once.
    void CloseOnAddClicked(bool checked);
    // Every way out (Add with ChkClose, Cancel, Esc, the close box) ends here.
    void Unload();

    // lstsearch and lsthWnd.
    const std::vector<std::string>& titles() const { return titles_; }
    const std::vector<std::string>& handles() const { return handles_; }
    int selected() const { return selected_; }
    const std::string& text() const { return text_; }
    bool closeChecked() const { return closeChecked_; }
    bool addEnabled() const { return addEnabled_; }
    bool closeEnabled() const { return closeEnabled_; }

    static const std::vector<std::pair<std::string, std::string>>& DesignCaptions();

private:
    void ApplySearchAddTexts();
    void FillLists();
    void setAddEnabled(bool enabled);
    void setCloseEnabled(bool enabled);

    RuleDialogPorts ports_;
    SearchAddView& view_;
    std::vector<std::string> titles_;
    std::vector<std::string> handles_;
    int selected_ = -1;
    std::string text_;
    TextPosition position_ = TextPosition::Middle;
    bool closeChecked_ = false;
    bool addEnabled_ = false;
    bool closeEnabled_ = false;
    bool unloaded_ = false;
};

}  // namespace popsweep
