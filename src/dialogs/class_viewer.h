// The browser class viewer's logic: the titled top-level windows of the
// desktop with their window classes, and adding a window's class to the
// browser class table, so that the scan watches windows of a further browser.
#pragma once

#include <string>
#include <vector>

#include "base/runtime.h"
#include "ports/window_system.h"

namespace popsweep {

// lstClass and the hidden lsthWnd of the dialog: entry i of each describes
// the same window.
struct TitledWindows {
    std::vector<std::string> titles;
    std::vector<std::string> classes;
};

// Every titled top-level window, visible or not, in enumeration order, each
// with the class of the first window that carries its title (as a look-up by
// title finds it). A window that vanished while it was read may come with an
// empty class.
TitledWindows ListTitledWindows(WindowSystem& windows);

enum class ClassViewerPage { Windows, Classes };

class ClassViewerView {
public:
    virtual ~ClassViewerView() = default;
    // lstClass, and lblClasses beside "Total Window Classes:".
    virtual void showTitles(const std::vector<std::string>& titles, const std::string& count) = 0;
    // lblClassName beside "Current Class:".
    virtual void showCurrentClass(const std::string& className) = 0;
    // lstBrowsers: the classes added in this dialog, in the order of adding.
    virtual void showAddedClasses(const std::vector<std::string>& classes) = 0;
    virtual void setAddEnabled(bool enabled) = 0;
    virtual void setDeleteEnabled(bool enabled) = 0;
    virtual void showPage(ClassViewerPage page) = 0;
};

class ClassViewer {
public:
    // `runtime` holds the browser class table the scan reads.
    ClassViewer(WindowSystem& windows, RuntimeValues& runtime, ClassViewerView& view);

    // The load: the listing, nothing current, Add and Delete disabled.
    void Load();
    // "&Refresh": the same.
    void Refresh() { Load(); }
    // A click on the title at `position` of the list.
    void TitleClicked(int position);
    // "&Add": the current class, in lower case, to the table and to the list
    // of added classes; then the Classes page. Nothing while no title was
    // clicked since the last listing. A class already in the table is added
    // again.
    void Add();
    // "&Delete" on the Classes page: the class added in this dialog at
    // `position` of lstBrowsers leaves that list and the table (its latest
    // entry there). Nothing for a position outside the list.
    void Delete(int position);
    void WindowsPageClicked();
    void ClassesPageClicked();

    const TitledWindows& listing() const { return listing_; }
    const std::vector<std::string>& addedClasses() const { return added_; }

    static constexpr const char* kNoClass = "none";

private:
    WindowSystem& windows_;
    RuntimeValues& runtime_;
    ClassViewerView& view_;
    TitledWindows listing_;
    std::vector<std::string> added_;
    std::string current_ = kNoClass;
};

}  // namespace popsweep
