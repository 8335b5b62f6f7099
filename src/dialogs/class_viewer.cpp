/*
 * Lists the titled top-level windows with their classes and lets the user copy a chosen class into
 * the shared browser class table. Load builds the listing and resets the selection, and
 * TitleClicked picks a class by its list position. Add and Delete change added_ and
 * RuntimeValues::BrowserClassTable together, so Delete removes only entries this dialog added.
 */
#include "dialogs/class_viewer.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/ascii.h"

namespace popsweep {

TitledWindows ListTitledWindows(WindowSystem& windows) {
    const std::vector<TopLevelWindow> all = windows.topLevelWindows();
    // The views point into `all`, which outlives the map. emplace keeps the first class seen for a
    // title, so two windows both titled "Inbox" both report the first window's class.
    std::unordered_map<std::string_view, std::string_view> classOfTitle;
    classOfTitle.reserve(all.size());
    for (const auto& window : all) classOfTitle.emplace(window.title, window.className);

    TitledWindows listing;
    for (const auto& window : all) {
        if (window.title.empty()) continue;
        listing.titles.push_back(window.title);
        listing.classes.emplace_back(classOfTitle.at(window.title));
    }
    return listing;
}

ClassViewer::ClassViewer(WindowSystem& windows, RuntimeValues& runtime, ClassViewerView& view)
    : windows_(windows), runtime_(runtime), view_(view) {}

void ClassViewer::Load() {
    listing_ = ListTitledWindows(windows_);
    view_.showTitles(listing_.titles, std::to_string(listing_.titles.size()));
    current_ = kNoClass;
    view_.showCurrentClass(current_);
    view_.setAddEnabled(false);
    view_.setDeleteEnabled(false);
}

void ClassViewer::TitleClicked(int position) {
    if (position < 0 || position >= static_cast<int>(listing_.classes.size())) return;
    current_ = listing_.classes[static_cast<std::size_t>(position)];
    view_.showCurrentClass(current_);
    view_.setAddEnabled(true);
}

void ClassViewer::Add() {
    if (current_ == kNoClass) return;
    const std::string lower = AsciiLower(current_);
    added_.push_back(lower);
    runtime_.BrowserClassTable.push_back(lower);
    view_.showAddedClasses(added_);
    view_.setDeleteEnabled(true);
    view_.showPage(ClassViewerPage::Classes);
}

void ClassViewer::Delete(int position) {
    if (position < 0 || position >= static_cast<int>(added_.size())) return;
    // Copied before the erase, which would otherwise leave the name dangling.
    const std::string name = added_[static_cast<std::size_t>(position)];
    added_.erase(added_.begin() + position);
    auto& table = runtime_.BrowserClassTable;
    const auto latest = std::find(table.rbegin(), table.rend(), name);
    // For a table a, b, a the reverse find hits index 2, and std::next(...).base() turns it into a
    // forward iterator to that same element.
    if (latest != table.rend()) table.erase(std::next(latest).base());
    view_.showAddedClasses(added_);
}

void ClassViewer::WindowsPageClicked() {
    view_.setDeleteEnabled(false);
    view_.showPage(ClassViewerPage::Windows);
}

void ClassViewer::ClassesPageClicked() {
    view_.setDeleteEnabled(true);
    view_.showPage(ClassViewerPage::Classes);
}

}  // namespace popsweep
