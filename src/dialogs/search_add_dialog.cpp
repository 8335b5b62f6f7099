/*
 * Fills the Search & Add dialog from the scan engine's window snapshot and turns the user's choice
 * into a rule. titles_ and handles_ are parallel lists that FillLists fills together, and each
 * removal erases the same position from both, so selected_ names a title and its window handle
 * alike. Add stores the composed rule in the rule store, and CloseWindow asks the engine to close
 * the selected window. Every exit goes through Unload, which acts once.
 */
#include "dialogs/search_add_dialog.h"

#include "base/localized_text.h"
#include "base/runtime.h"
#include "base/settings.h"
#include "engine/browser_classes.h"
#include "engine/scan_engine.h"
#include "rules/rule_store.h"

namespace popsweep {

std::string ShownTitleOf(std::string_view title, const TitleSuffixes& suffixes) {
    const std::size_t explorer = title.find(" - Microsoft Internet Explorer");
    // Cuts at the first occurrence even when text follows it: "News - Microsoft Internet Explorer"
    // gives "News".
    if (explorer != std::string_view::npos) return std::string(title.substr(0, explorer));
    // Drops as many characters from the end as the suffix SuffixOf reports. With " - Chromium"
    // reported, "News - Chromium" gives "News".
    return std::string(title.substr(0, title.size() - suffixes.SuffixOf(title).size()));
}

const std::vector<std::pair<std::string, std::string>>& SearchAddDialog::DesignCaptions() {
    static const std::vector<std::pair<std::string, std::string>> captions = {
        {"frmtitulos", "Search & Add a Window"},
        {"lblSelect", "Select the Window to Add:"},
        {"lblmodify", "You can modify the text before adding it"},
        {"cmdRefresh", "&Refresh"},
        {"cmdCancel", "&Cancel"},
        {"cmdAdd", "&Add"},
        {"ChkClose", "&Close this window on \"Add\" event"},
        {"lblPosition", "Position of the text"},
        {"chkStart", "&Start"},
        {"chkMiddle", "&Middle"},
        {"chkEnd", "&End"},
        {"cmdClose", "C&lose"},
    };
    return captions;
}

SearchAddDialog::SearchAddDialog(RuleDialogPorts ports, SearchAddView& view)
    : ports_(ports), view_(view) {}

void SearchAddDialog::Load() {
    ApplySearchAddTexts();
    // The shadow hook may be empty, in which case no shadow is applied.
    if (ports_.applyDropShadow) ports_.applyDropShadow();
    ports_.settings.LoadSettings();
    closeChecked_ = false;
    view_.showCloseChecked(false);
    // Ticking the box is the user's click: with Close "1" the file is written once.
    if (ports_.settings.values().Close == "1") {
        view_.showCloseChecked(true);
        CloseOnAddClicked(true);
    }
    text_.clear();
    view_.showText(text_);
    setAddEnabled(false);
    setCloseEnabled(false);
    PositionChosen(TextPosition::Middle);
    // Uses the snapshot the engine already holds; only Refresh takes a new one.
    FillLists();
}

void SearchAddDialog::ApplySearchAddTexts() {
    // Section Search, keys 100 to 111 in the order of the design captions;
    // each keeps its caption when the pack does not supply one.
    int key = 100;
    // Example: cmdRefresh, the fourth caption, is looked up under key 103.
    for (const auto& [name, design] : DesignCaptions()) {
        view_.setCaption(name, ports_.texts.LocalizedText(design, "Search", std::to_string(key++)));
    }
}

void SearchAddDialog::FillLists() {
    const WindowSnapshot& snapshot = ports_.engine.snapshot();
    const TitleSuffixes suffixes(ports_.runtime.BrowserTitleSuffixes);
    titles_.clear();
    handles_.clear();
    // Parallel lists, entry by entry; a snapshot whose lists differ in length
    // gives only the entries both hold.
    const std::size_t count = std::min(snapshot.titles.size(), snapshot.handles.size());
    for (std::size_t i = 0; i < count; ++i) {
        titles_.push_back(ShownTitleOf(snapshot.titles[i], suffixes));
        handles_.push_back(snapshot.handles[i]);
    }
    // Nothing stays selected, because an old position may now name a different window.
    selected_ = -1;
    view_.showTitles(titles_);
}

void SearchAddDialog::Refresh() {
    ports_.engine.TakeWindowSnapshot();
    setCloseEnabled(false);
    FillLists();
}

void SearchAddDialog::SelectTitle(int index) {
    // A position outside the list leaves the selection and the text untouched.
    if (index < 0 || index >= static_cast<int>(titles_.size())) return;
    selected_ = index;
    text_ = titles_[static_cast<std::size_t>(index)];
    view_.showText(text_);
    // Called so that Add is enabled exactly when the shown text is not empty.
    TextChanged(text_);
    if (!text_.empty()) setCloseEnabled(true);
}

void SearchAddDialog::TextChanged(const std::string& text) {
    text_ = text;
    setAddEnabled(!text_.empty());
}

void SearchAddDialog::PositionChosen(TextPosition position) {
    position_ = position;
    view_.showPosition(position);
}

void SearchAddDialog::Add() {
    if (text_.empty()) return;
    // Example: Middle and "News" store "*News".
    ports_.rules.AddRule(ComposeRule(position_, text_), 1);
    if (closeChecked_) {
        Unload();
        return;
    }
    // The chosen title leaves both lists only while it still contains the text as added. Title
    // "Daily News" with text "News" goes; with the text edited to "Sports", it stays.
    if (selected_ >= 0 && selected_ < static_cast<int>(titles_.size()) &&
        titles_[static_cast<std::size_t>(selected_)].find(text_) != std::string::npos) {
        setCloseEnabled(false);
        titles_.erase(titles_.begin() + selected_);
        handles_.erase(handles_.begin() + selected_);
        view_.removeTitle(selected_);
        selected_ = -1;
    }
}

void SearchAddDialog::DoubleClickTitle(int index) {
    // When the index is out of range, Add works on the text already in the box.
    SelectTitle(index);
    Add();
}

void SearchAddDialog::CloseWindow() {
    if (selected_ >= 0 && selected_ < static_cast<int>(handles_.size())) {
        const WindowHandle handle = HandleFromText(handles_[static_cast<std::size_t>(selected_)]);
        // A handle text that converts to 0 sends no close request.
        if (handle != 0) ports_.engine.RequestClose(handle);
    }
    setCloseEnabled(false);
    // The lists are rebuilt from a new snapshot taken after the request.
    Refresh();
}

void SearchAddDialog::CloseOnAddClicked(bool checked) {
    closeChecked_ = checked;
    ports_.settings.values().Close = checked ? "1" : "0";
    // The file is written on every click, not at the dialog's close.
    ports_.settings.SaveSettings();
}

void SearchAddDialog::Unload() {
    // A second exit, such as Add followed by the close box, does nothing.
    if (unloaded_) return;
    unloaded_ = true;
    // What the Search command does when the dialog returns.
    ports_.rules.RefrescarNumReglas();
    view_.unload();
}

void SearchAddDialog::setAddEnabled(bool enabled) {
    addEnabled_ = enabled;
    view_.setAddEnabled(enabled);
}

void SearchAddDialog::setCloseEnabled(bool enabled) {
    closeEnabled_ = enabled;
    view_.setCloseEnabled(enabled);
}

}  // namespace popsweep
