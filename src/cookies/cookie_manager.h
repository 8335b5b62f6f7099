// The cookie and cache manager's logic: the cookie and cache lists built from
// the browsers' stores, their ticks, the deletions, and the cookie word list.
// The form shows these lists and turns clicks into these calls.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "cookies/word_list.h"
#include "ports/clock.h"
#include "ports/event_pump.h"
#include "ports/message_box.h"
#include "ports/url_cache.h"

namespace popsweep {

class TextLookup;

struct CheckItem {
    std::string name;
    bool ticked = false;
    std::string browser;
    std::string profile;
};

// What the form is told while the manager works.
class CookieManagerView {
public:
    virtual ~CookieManagerView() = default;
    // A listing begins: the lists are empty until it ends.
    virtual void listingStarted() = 0;
    // `entries` have been read so far; the event loop runs after this.
    virtual void listingProgress(std::size_t entries) = 0;
    // Both lists hold what was found (or what was found before a cancel).
    virtual void listingFinished() = 0;
    // Ticks of a list changed other than by the form's own setTicked.
    virtual void ticksChanged() = 0;
    virtual void wordsChanged() = 0;
    virtual void statusChanged(const std::string& status) = 0;
};

struct CookieManagerContext {
    std::string programFolder;
    std::string windowTitle;  // title of the manager's message boxes
    UrlCache& cache;
    const TextLookup& texts;
    MessageBoxes& messages;
    // The listing of a large store hands the event loop a turn now and then.
    EventPump& pump;
    Clock& clock;
    FileOps& fileOps = FileOps::system();
};

struct DeletionOutcome {
    std::size_t asked = 0;       // names passed to the store (each once)
    std::size_t notDeleted = 0;  // of those, names still (partly) there
    std::vector<std::string> runningBrowsers;
};

// A caption or tool tip of the form, by the object name of its control.
struct FormText {
    std::string objectName;
    std::string caption;
    std::string toolTip;  // empty: the control keeps its own
};

class CookieManager {
public:
    enum class List { Cookies, Cache };
    // How long the listing runs between two turns of the event loop.
    static constexpr std::int64_t kYieldEveryMs = 15;

    explicit CookieManager(CookieManagerContext context);

    void attach(CookieManagerView& view) { view_ = &view; }

    // The captions of the language pack.
    std::vector<FormText> ApplyCookiesTexts() const;
    // The dialog's load: the lists, then the word list.
    void Load();

    // Empties both lists and fills them from the stores, keeping in the cache
    // list only names that pass `filter`. False when a listing is already
    // under way (nothing happens) or this one was cancelled.
    bool GetCacheURLList(const std::string& filter);
    bool listing() const { return listing_; }
    // Ends a listing under way at its next turn of the event loop.
    void cancelListing() { cancelled_ = true; }

    const std::vector<CheckItem>& items(List list) const {
        return list == List::Cookies ? cookies_ : cache_;
    }
    void setTicked(List list, std::size_t row, bool ticked);
    // The right click: every item ticked.
    void TickAll(List list);
    // "R": every item unticked.
    void ResetTicks(List list);
    // lblTotal: the number of cookie entries.
    std::string totalText() const { return std::to_string(cookies_.size()); }
    const std::string& status() const { return status_; }

    // The Delete buttons: the ticked entries go, then both lists are made
    // again with `filter`. The cache page's Delete leaves names holding
    // "Cookie" alone. A running browser's cookies stay, and a box says which
    // browser to close.
    DeletionOutcome DeleteTickedCookies(const std::string& filter);
    DeletionOutcome DeleteTickedCache(const std::string& filter);
    // "Filter!" of the Cookies page: ticks every cookie whose name holds a
    // word of the list (case-sensitive); ticks are only added.
    void TickCookiesByWord();
    // The same for one word (popsweep-cli).
    void TickCookiesContaining(const std::string& word);

    // The word list.
    const std::vector<std::string>& words() const { return words_.words(); }
    // Whether Modify and Delete of the word page are available.
    bool wordEditEnabled() const { return wordEditEnabled_; }
    // A click on a word: its text for the text box; Modify and Delete become available.
    std::string ClickWord(int index);
    void AddWord(const std::string& text);
    // Replace / remove the word at `selected`; nothing without a selection.
    void ModifyWord(int selected, const std::string& text);
    void DeleteWord(int selected);

private:
    DeletionOutcome deleteNames(const std::vector<std::string>& ticked, const std::string& filter);
    void SaveWordList(std::vector<std::string> words);
    void setStatus(std::string status);
    void yieldIfDue(std::size_t entries);

    CookieManagerContext ctx_;
    CookieManagerView* view_ = nullptr;
    std::vector<CheckItem> cookies_;
    std::vector<CheckItem> cache_;
    WordList words_;
    bool wordEditEnabled_ = false;
    bool listing_ = false;
    bool cancelled_ = false;
    std::int64_t lastYield_ = 0;
    std::string status_;
    std::string wordProblem_;
};

}  // namespace popsweep
