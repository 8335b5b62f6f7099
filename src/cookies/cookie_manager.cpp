/*
 * Fills two lists, cookies and cached files, from the URL cache, lets the user tick rows, and
 * deletes the ticked names through the cache before listing again. It also keeps an editable word
 * list through words_ and ticks each cookie whose name holds a word. A view, when one is set, is
 * told of each change. Listing yields to the event pump part-way through, so listing_ makes a
 * second listing, tick changes and deletions return at once while one runs.
 */
#include "cookies/cookie_manager.h"

#include <unordered_set>

#include "base/ascii.h"
#include "base/localized_text.h"
#include "cookies/cache_lists.h"

namespace popsweep {

namespace {

// The first two characters (not bytes: the packs are UTF-8) in upper case.
std::string FirstTwoInUpperCase(const std::string& text) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (top bits 10). For "éx",
    // é is 0xC3 0xA9, so end stops at 2 after the first character and at 3 after x.
    std::size_t end = 0;
    for (int characters = 0; characters < 2 && end < text.size(); ++characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    std::string out = text.substr(0, end);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    // Lines are joined with newlines between them, with none before the first, so no notices give
    // an empty status.
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

}  // namespace

CookieManager::CookieManager(CookieManagerContext context)
    : ctx_(std::move(context)), words_(ctx_.programFolder, ctx_.fileOps) {}

// The three word buttons get the first two characters of their accelerator text in upper case,
// with the full word as the second text. The "Delete" text is looked up once and used by three
// entries.
std::vector<FormText> CookieManager::ApplyCookiesTexts() const {
    const TextLookup& t = ctx_.texts;
    const std::string del = t.LocalizedText("Delete", "MAIN", "101");
    return {
        {"cmdA", FirstTwoInUpperCase(t.LocalizedText("&A", "MAIN", "100")),
         t.LocalizedText("Add", "MAIN", "100")},
        {"cmdD", FirstTwoInUpperCase(t.LocalizedText("&D", "MAIN", "101")), del},
        {"cmdM", FirstTwoInUpperCase(t.LocalizedText("&M", "MAIN", "102")),
         t.LocalizedText("Modify", "MAIN", "102")},
        {"cmdDelete", del, ""},
        {"cmdCache", del, ""},
        {"cmdClose", t.LocalizedText("Save Settings && &Close", "Options", "201"), ""},
    };
}

// Listing runs before the word list loads, so a word-list problem is shown below the cache notices
// that listing put in the status. Editing stays off until a word is clicked.
void CookieManager::Load() {
    GetCacheURLList("");
    wordProblem_ = words_.Load();
    wordEditEnabled_ = false;
    if (!wordProblem_.empty())
        setStatus(status_.empty() ? wordProblem_ : status_ + "\n" + wordProblem_);
    if (view_) view_->wordsChanged();
}

// Runs the pump at most once per kYieldEveryMs. The time is taken again after the pump returns, so
// the time spent handling events does not count toward the next interval.
void CookieManager::yieldIfDue(std::size_t entries) {
    if (ctx_.clock.steadyMilliseconds() - lastYield_ < kYieldEveryMs) return;
    if (view_) view_->listingProgress(entries);
    ctx_.pump.yield();
    lastYield_ = ctx_.clock.steadyMilliseconds();
}

bool CookieManager::GetCacheURLList(const std::string& filter) {
    // This is reached again when the pump runs a handler that asks for a listing; that call
    // returns false and leaves the running listing alone.
    if (listing_) return false;
    listing_ = true;
    cancelled_ = false;
    cookies_.clear();
    cache_.clear();
    if (view_) view_->listingStarted();
    lastYield_ = ctx_.clock.steadyMilliseconds();
    std::size_t seen = 0;
    ctx_.cache.list([&](const UrlCacheEntry& entry) {
        switch (SortCacheEntry(entry.sourceUrlName, entry.entryType, filter)) {
            case CacheListKind::Cookies:
                cookies_.push_back({entry.sourceUrlName, false, entry.browser, entry.profile});
                break;
            case CacheListKind::Cache:
                cache_.push_back({entry.sourceUrlName, false, entry.browser, entry.profile});
                break;
            case CacheListKind::NotListed:
                break;
        }
        yieldIfDue(++seen);
        // Returning false ends the cache's enumeration once cancelled_ has been set.
        return !cancelled_;
    });
    // The result is read before cancelled_ is reset. The status is replaced by the cache's
    // notices, which drops any earlier message.
    const bool completed = !cancelled_;
    listing_ = false;
    cancelled_ = false;
    status_ = Join(ctx_.cache.notices());
    if (view_) {
        view_->listingFinished();
        view_->statusChanged(status_);
    }
    return completed;
}

void CookieManager::setTicked(List list, std::size_t row, bool ticked) {
    auto& items = list == List::Cookies ? cookies_ : cache_;
    // A row beyond the list's end is ignored.
    if (row < items.size()) items[row].ticked = ticked;
}

void CookieManager::TickAll(List list) {
    if (listing_) return;
    for (auto& item : list == List::Cookies ? cookies_ : cache_) item.ticked = true;
    if (view_) view_->ticksChanged();
}

void CookieManager::ResetTicks(List list) {
    if (listing_) return;
    for (auto& item : list == List::Cookies ? cookies_ : cache_) item.ticked = false;
    if (view_) view_->ticksChanged();
}

void CookieManager::TickCookiesByWord() {
    if (listing_) return;
    for (const std::string& word : words()) {
        for (auto& item : cookies_) {
            // The search is case-sensitive and only ever adds ticks. An empty word ticks every
            // cookie, since find("") returns 0.
            if (item.name.find(word) != std::string::npos) item.ticked = true;
        }
    }
    if (view_) view_->ticksChanged();
}

void CookieManager::TickCookiesContaining(const std::string& word) {
    if (listing_) return;
    for (auto& item : cookies_) {
        if (item.name.find(word) != std::string::npos) item.ticked = true;
    }
    if (view_) view_->ticksChanged();
}

DeletionOutcome CookieManager::DeleteTickedCookies(const std::string& filter) {
    // While a listing runs, this returns an outcome with nothing asked and nothing deleted.
    if (listing_) return {};
    std::vector<std::string> names;
    for (const auto& item : cookies_) {
        if (item.ticked) names.push_back(item.name);
    }
    return deleteNames(names, filter);
}

DeletionOutcome CookieManager::DeleteTickedCache(const std::string& filter) {
    if (listing_) return {};
    std::vector<std::string> names;
    for (const auto& item : cache_) {
        // Names holding "Cookie" (with that letter case) are never deleted from the cache list.
        if (item.ticked && item.name.find("Cookie") == std::string::npos)
            names.push_back(item.name);
    }
    return deleteNames(names, filter);
}

DeletionOutcome CookieManager::deleteNames(const std::vector<std::string>& ticked,
                                           const std::string& filter) {
    // One URL cached for two sites is two items of one name: the store is
    // asked once for it, and deletes both.
    std::vector<std::string> names;
    // Duplicates are removed while keeping the first order: ticked {a, b, a} gives {a, b}, so
    // asked is 2.
    std::unordered_set<std::string> seen;
    for (const auto& name : ticked) {
        if (seen.insert(name).second) names.push_back(name);
    }
    DeletionOutcome outcome;
    outcome.asked = names.size();
    if (!names.empty()) {
        UrlCacheDeletion result = ctx_.cache.remove(names);
        outcome.notDeleted = result.notDeleted.size();
        outcome.runningBrowsers = std::move(result.runningBrowsers);
    }
    // The lists are always rebuilt, even when nothing was asked for. Every row comes back unticked
    // and shows only what is left.
    GetCacheURLList(filter);
    if (outcome.notDeleted > 0) {
        const std::string line = std::to_string(outcome.notDeleted) +
                                 (outcome.notDeleted == 1 ? " entry" : " entries") +
                                 " could not be deleted.";
        // The failure line goes above the notices that the new listing set.
        setStatus(status_.empty() ? line : line + "\n" + status_);
    }
    if (!outcome.runningBrowsers.empty()) {
        std::string text = "These browsers are running, so their cookies were not deleted:\r\n";
        for (const auto& browser : outcome.runningBrowsers) text += "\r\n    " + browser;
        text +=
            "\r\n\r\nA running browser keeps its cookies and writes them back. Close it first, "
            "then delete its cookies again.";
        ctx_.messages.show({text, ctx_.windowTitle, MessageIcon::Error, MessageButtons::Ok});
    }
    return outcome;
}

void CookieManager::setStatus(std::string status) {
    status_ = std::move(status);
    if (view_) view_->statusChanged(status_);
}

std::string CookieManager::ClickWord(int index) {
    // An index outside the list returns an empty text and leaves editing as it was.
    if (index < 0 || index >= static_cast<int>(words().size())) return {};
    wordEditEnabled_ = true;
    return words()[static_cast<std::size_t>(index)];
}

void CookieManager::AddWord(const std::string& text) {
    std::vector<std::string> list = words();
    list.push_back(text);
    SaveWordList(std::move(list));
}

void CookieManager::ModifyWord(int selected, const std::string& text) {
    if (selected < 0 || selected >= static_cast<int>(words().size())) return;
    std::vector<std::string> list = words();
    list[static_cast<std::size_t>(selected)] = text;
    SaveWordList(std::move(list));
}

void CookieManager::DeleteWord(int selected) {
    if (selected < 0 || selected >= static_cast<int>(words().size())) return;
    std::vector<std::string> list = words();
    list.erase(list.begin() + selected);
    // When only one word is left after deletion, editing is turned off again.
    if (list.size() == 1) wordEditEnabled_ = false;
    SaveWordList(std::move(list));
}

// The view is refreshed before any problem is shown, whether or not words_ could save the list.
void CookieManager::SaveWordList(std::vector<std::string> words) {
    const std::string problem = words_.Save(words);
    if (view_) view_->wordsChanged();
    if (!problem.empty()) {
        ctx_.messages.show({problem, ctx_.windowTitle, MessageIcon::Error, MessageButtons::Ok});
    }
}

}  // namespace popsweep
