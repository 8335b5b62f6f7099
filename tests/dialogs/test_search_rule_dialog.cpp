/*
 * Tests the rule search dialog and the helpers it rests on. FoldCase and ContainsIgnoringCase do
 * case-insensitive matching, and DuplicateIndex is checked against a brute-force count over random
 * entries. The fixture builds the dialog over the rig's rules, main list and event pump with a
 * fake view. It sets the yield interval before Load. The tests cover searching, selecting and
 * closing, and the duplicate check, including deletions and closing during its event-loop turns
 * and yielding by clock time.
 */
#include <gtest/gtest.h>

#include <random>

#include "dialogs/dialog_rig.h"

namespace popsweep {
namespace {

using test::DialogRig;
using test::FakeSearchRuleView;
using Strings = std::vector<std::string>;

// Every message box is expected under this caption.
const std::string kTitle = "PopSweep Zavere v.1.0.16 BETA";

TEST(FoldCase, FoldsLettersAndKeepsEveryLength) {
    EXPECT_EQ(FoldCase("FreeADS 42!"), "freeads 42!");
    // Folding keeps byte lengths: ß and × have no one-character lowercase of the same size and
    // stay, and Ÿ becomes the two-byte ÿ.
    EXPECT_EQ(FoldCase("\u00C4RGER \u00DF \u00D7"), "\u00E4rger \u00DF \u00D7");
    EXPECT_EQ(FoldCase("\u0139\u0100\u0178"), "\u013A\u0101\u00FF");
    EXPECT_EQ(FoldCase("\u0391\u03A9 \u0416\u0401"), "\u03B1\u03C9 \u0436\u0451");
    // Broken UTF-8 stands as it is.
    EXPECT_EQ(FoldCase("A\xC3"), "a\xC3");
    EXPECT_EQ(FoldCase("\xC3"
                       "A"),
              "\xC3"
              "a");
    EXPECT_TRUE(ContainsIgnoringCase("Gro\u00DFe \u00DCBERRASCHUNG", "\u00FCberr"));
}

// The index against the definition itself: every pair compared.
TEST(DuplicateIndex, CountsWhatComparingEveryPairCounts) {
    std::mt19937 random(3);
    const char* pieces[] = {"ad", "AD", "s", "\t", "x", "\u00C4", "\u00E4", ""};
    std::vector<std::string> entries = {"", "\t", "\t\t", "a", "ads\t*", "ADS\t#", "freeads\t%"};
    for (int i = 0; i < 300; ++i) {
        std::string text;
        // One to four pieces are joined, and the pieces include an empty string and a tab, so
        // texts may be empty or contain tabs.
        for (int k = random() % 4; k >= 0; --k) text += pieces[random() % 8];
        entries.push_back(text + "\t" + "*#%"[random() % 3]);
    }
    const DuplicateIndex index(entries, entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string needle = FoldCase(FoundEntryOf(entries[i]));
        int expected = 0;
        for (std::size_t j = 0; j < entries.size(); ++j) {
            // An entry never counts itself, but an identical entry at another index does.
            if (j != i && FoldCase(FoundEntryOf(entries[j])).find(needle) != std::string::npos)
                ++expected;
        }
        // ASSERT stops at the first mismatch, so a wrong index reports one entry rather than
        // hundreds.
        ASSERT_EQ(index.OthersContaining(i), expected) << i << " " << entries[i];
    }
}

class SearchRuleDialogTest : public ::testing::Test {
protected:
    explicit SearchRuleDialogTest(const Strings& defaults = {"*freeads", "#ads", "*Adserver",
                                                             "%casino"})
        : rig(defaults) {}
    SearchRuleDialog& open() {
        view = FakeSearchRuleView{};
        dialog = std::make_unique<SearchRuleDialog>(rig.ports(), rig.mainList, rig.pump, view);
        // An interval of zero makes the check yield after every outer rule, which the yield counts
        // below rely on.
        dialog->setYieldInterval(0);
        dialog->Load();
        return *dialog;
    }
    void search(const std::string& text) {
        dialog->SearchTextChanged(text);
        dialog->Search();
    }

    DialogRig rig;
    FakeSearchRuleView view;
    std::unique_ptr<SearchRuleDialog> dialog;
};

TEST_F(SearchRuleDialogTest, FreshDialog) {
    open();
    EXPECT_FALSE(view.searchEnabled);
    EXPECT_FALSE(view.goEnabled);
    EXPECT_EQ(view.progress, Strings{"0/0"});
    EXPECT_EQ(view.captions["frmbusca"], "Search Rule");
    EXPECT_EQ(view.captions["frametitle"], "Window Title:: ");
    EXPECT_EQ(view.captions["frasearch"], "Rules: ");
    EXPECT_EQ(view.captions["cmdCancel"], "&Cancel");
    EXPECT_EQ(view.captions["cmdGo"], "&Go!");
    dialog->SearchTextChanged("a");
    EXPECT_TRUE(view.searchEnabled);
    dialog->SearchTextChanged("");
    EXPECT_FALSE(view.searchEnabled);
}

TEST_F(SearchRuleDialogTest, FindsTextsAnywhereIgnoringCase) {
    open();
    search("ADS");
    // "ADS" matches freeads, ads and Adserver ignoring case; casino does not match, so no message
    // appears.
    EXPECT_EQ(view.found, (Strings{"freeads\t", "ads\t", "Adserver\t"}));
    EXPECT_TRUE(rig.messages.shown.empty());
    EXPECT_FALSE(view.goEnabled);

    // The marker is not part of what is searched; the tab is.
    search("casino\t");
    EXPECT_EQ(view.found, Strings{"casino\t"});
    // The marker is never searched, so "%" finds nothing and raises the not-found box.
    search("%");
    EXPECT_TRUE(view.found.empty());
    EXPECT_FALSE(view.goEnabled);
    EXPECT_EQ(rig.messages.shown,
              (std::vector<MessageRequest>{{"The specified search string was not found", kTitle,
                                            MessageIcon::Information, MessageButtons::Ok}}));
}

TEST_F(SearchRuleDialogTest, AFoundEntrySelectsTheFirstRuleThatEndsWithIt) {
    open();
    search("ads");
    // "freeads\t" ends with "ads\t", so rule 0 is selected rather than rule 1.
    dialog->ClickFound(1);  // "ads\t": freeads stands before ads
    EXPECT_EQ(rig.mainList.shown, std::vector<int>{0});
    EXPECT_TRUE(view.goEnabled);
    dialog->ClickFound(2);
    EXPECT_EQ(rig.mainList.shown, (std::vector<int>{0, 2}));
    EXPECT_FALSE(view.unloaded);

    // Go closes the dialog, also when the rule has gone from the list meanwhile.
    rig.rules->RemoveRuleAt(2);
    rig.mainList.shown.clear();
    dialog->Go();
    EXPECT_TRUE(rig.mainList.shown.empty());
    EXPECT_TRUE(view.unloaded);

    open();
    // After that removal, casino sits at index 2, which the double click selects.
    search("casino");
    dialog->DoubleClickFound(0);
    EXPECT_EQ(rig.mainList.shown, std::vector<int>{2});
    EXPECT_TRUE(view.unloaded);
}

class DuplicateCheckTest : public SearchRuleDialogTest {
protected:
    // With ads, ads and freeads, each ads is contained in the other ads and in freeads, and
    // freeads is in neither.
    DuplicateCheckTest() : SearchRuleDialogTest({"*ads", "#ads", "*freeads"}) {}
};

TEST_F(DuplicateCheckTest, ListsEachRuleOnceForEveryOtherThatEndsWithIt) {
    open();
    rig.messages.answers = {MessageAnswer::Yes};
    int yieldsSeen = 0;
    rig.pump.onYield = [&] { ++yieldsSeen; };
    dialog->CheckDuplicates();
    EXPECT_EQ(view.found, (Strings{"ads\t", "ads\t", "ads\t", "ads\t"}));
    // "0/0" comes from Load, one step follows per outer rule, and the empty string clears the
    // progress at the end.
    EXPECT_EQ(view.progress, (Strings{"0/0", "0/3", "1/3", "2/3", ""}));
    EXPECT_EQ(yieldsSeen, 3);
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
    ASSERT_EQ(rig.messages.shown.size(), 2u);
    EXPECT_EQ(rig.messages.shown[0],
              (MessageRequest{"This option will take some time to check if any rule is "
                              "duplicated.\r\nDo you want to continue anyway?",
                              kTitle, MessageIcon::Information, MessageButtons::YesNo}));
    EXPECT_EQ(rig.messages.shown[1],
              (MessageRequest{"Search duplicated strings finished!", kTitle,
                              MessageIcon::Information, MessageButtons::Ok}));
    EXPECT_TRUE(view.duplicatedEnabled);
}

TEST_F(DuplicateCheckTest, NoChangesNothingAndAnEmptyListFinishesAtOnce) {
    open();
    search("free");
    // Declining leaves the earlier search result in place and takes no event-loop turn.
    dialog->CheckDuplicates();  // the fake answers No
    EXPECT_EQ(view.found, Strings{"freeads\t"});
    EXPECT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.pump.yields, 0);

    rig.rules->ClearShownList();
    rig.messages.answers = {MessageAnswer::Yes};
    // With an empty list, the check ends at once with no turn, and the found list is emptied.
    dialog->CheckDuplicates();
    EXPECT_TRUE(view.found.empty());
    EXPECT_EQ(rig.messages.shown.back().text, "Search duplicated strings finished!");
    EXPECT_EQ(rig.pump.yields, 0);
}

// The event loop runs between outer rules: a command there may delete rules,
// and the check goes on over what is left.
TEST_F(DuplicateCheckTest, RulesDeletedDuringTheCheckArePassedOver) {
    open();
    rig.messages.answers = {MessageAnswer::Yes};
    rig.pump.onYield = [&] {
        if (rig.rules->toClose().size() == 3) rig.rules->RemoveRuleAt(2);  // freeads
    };
    dialog->CheckDuplicates();
    // ads (0) was counted against freeads before the deletion; ads (1) only
    // against ads (0); position 2 holds nothing any more.
    EXPECT_EQ(view.found, (Strings{"ads\t", "ads\t", "ads\t"}));
    // The total stays 3, fixed when the check began, even though a rule went meanwhile.
    EXPECT_EQ(view.progress, (Strings{"0/0", "0/3", "1/3", "2/3", ""}));
}

TEST_F(DuplicateCheckTest, ClosingTheDialogEndsTheCheck) {
    open();
    rig.messages.answers = {MessageAnswer::Yes};
    // Unloading from inside a turn stops the loop after that turn, before the finished message.
    rig.pump.onYield = [&] { dialog->Unload(); };
    dialog->CheckDuplicates();
    EXPECT_TRUE(view.unloaded);
    EXPECT_EQ(rig.pump.yields, 1);
    EXPECT_EQ(rig.messages.shown.size(), 1u) << "no finished message for a closed dialog";
    EXPECT_FALSE(dialog->checking());
    // Closed while the question was up: nothing starts.
    open();
    rig.messages.answers = {MessageAnswer::Yes};
    rig.messages.whileShown = [&] { dialog->Unload(); };
    dialog->CheckDuplicates();
    // The count is still 1 from the first run: no turn is taken when the dialog closed while the
    // question was up.
    EXPECT_EQ(rig.pump.yields, 1);
}

TEST_F(DuplicateCheckTest, YieldsByTimeWhenAsked) {
    open();
    dialog->setYieldInterval(10);
    rig.clock.advancePerRead = 6;  // each look at the clock is 6 ms later
    rig.messages.answers = {MessageAnswer::Yes};
    dialog->CheckDuplicates();
    // Turns after the second rule (12 ms) and the last one; none after the first.
    EXPECT_EQ(rig.pump.yields, 2);
    // Progress shows only at a turn, so with no turn after the first rule "0/3" never appears.
    EXPECT_EQ(view.progress, (Strings{"0/0", "1/3", "2/3", ""}));
}

}  // namespace
}  // namespace popsweep
