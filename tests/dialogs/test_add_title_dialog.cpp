/*
 * Tests the title dialog's add and modify paths against a DialogRig, whose main list follows the
 * rule store, and a view that records what it is shown. Each test first calls open(), which builds
 * a fresh dialog on the rig's ports and runs Load. After that, type() and prepareModify() drive
 * the dialog as the user and the main window would. The results are read from rig.shown(), whose
 * entries are "text\tmarker"; from personal.lst and popsweep.lst, which hold one marker-first line
 * per rule ending in CRLF; and from the messages and the view's captions and flags. The markers
 * map to positions: '#' is Start, '*' is Middle and '%' is End.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/dialog_rig.h"

namespace popsweep {
namespace {

using test::DialogRig;
using test::FakeAddTitleView;
using Strings = std::vector<std::string>;

// The one message the store's refusal must produce; tests compare it by value with everything the
// rig's message port recorded.
const MessageRequest kDuplicate{"The text you want to add is already in the database!",
                                "PopSweep Zavere v.1.0.16 BETA", MessageIcon::Error,
                                MessageButtons::Ok};

class AddTitleDialogTest : public ::testing::Test {
protected:
    // Two default rules, written marker first: they appear in the list as "abc\t*" and "Free
    // prize\t#".
    explicit AddTitleDialogTest(const Strings& defaults = {"*abc", "#Free prize"})
        : rig(defaults) {}
    // Replaces any earlier dialog, so a test can open several times on the same rig and view; the
    // view keeps its fields between openings.
    AddTitleDialog& open() {
        dialog = std::make_unique<AddTitleDialog>(rig.ports(), rig.mainList, view);
        dialog->Load();
        return *dialog;
    }
    // The box is filled before TextChanged so the view holds the same text the dialog is told
    // about, as a real edit box would.
    void type(const std::string& text) {
        view.text = text;
        dialog->TextChanged(text);
    }
    // The main window's Modify: the selected entry's text and marker.
    void prepareModify(int selected) {
        // The index is not checked against rig.shown(). The selection is set first so the dialog
        // later removes this entry; for "%- Sponsored" the split gives the text "- Sponsored" and
        // the marker '%'.
        rig.mainList.selected = selected;
        const std::string& entry = rig.shown()[static_cast<std::size_t>(selected)];
        dialog->PrepareModify(RuleTextOf(entry), RuleMarkerOf(entry));
    }

    DialogRig rig;
    FakeAddTitleView view;
    std::unique_ptr<AddTitleDialog> dialog;
};

TEST_F(AddTitleDialogTest, AFreshDialogAddsNothingUntilTextIsTyped) {
    AddTitleDialog& d = open();
    EXPECT_EQ(view.text, "");
    EXPECT_EQ(view.position, TextPosition::Middle);
    EXPECT_FALSE(view.addEnabled);
    EXPECT_FALSE(d.ModifyMode());
    EXPECT_EQ(view.captions["frmaddurl"], "Add New Title");
    EXPECT_EQ(view.captions["frametitle"], "Window Title: ");
    EXPECT_EQ(view.captions["cmdAdd"], "&Add");
    EXPECT_EQ(view.captions["Etiqueta"],
              "Remember to make it case sensitive or it will not work correctly");

    type("a");
    EXPECT_TRUE(view.addEnabled);
    type("");
    EXPECT_FALSE(view.addEnabled);
    // An empty box adds no rule, leaves the dialog open and writes nothing to personal.lst.
    d.Add();  // Enter in the empty box
    EXPECT_EQ(rig.shown().size(), 2u);
    EXPECT_FALSE(view.unloaded);
    EXPECT_FALSE(rig.dir.exists("personal.lst") && rig.dir.read("personal.lst") != "");
}

TEST_F(AddTitleDialogTest, AddsTheComposedRuleFirstAndCloses) {
    // The caption checked at the end comes through the observer after the add: 3 counts the two
    // defaults plus the new rule.
    rig.rules->RefrescarNumReglas();
    open();
    type("abc");
    dialog->PositionChosen(TextPosition::End);
    dialog->Add();
    // The new rule goes to the front of the list, and End gives it the '%' marker, so personal.lst
    // holds "%abc\r\n".
    EXPECT_EQ(rig.shown(), (Strings{"abc\t%", "abc\t*", "Free prize\t#"}));
    EXPECT_EQ(rig.dir.read("personal.lst"), "%abc\r\n");
    EXPECT_EQ(rig.mainList.countCaption, "Total Rules: 3");
    EXPECT_TRUE(rig.mainList.titleBoxCleared);
    EXPECT_TRUE(view.unloaded);
    EXPECT_TRUE(rig.messages.shown.empty());
}

// Which texts the rule store takes: only a default rule, character for
// character with its marker, is refused; the dialog closes either way.
TEST_F(AddTitleDialogTest, OnlyAnExactDefaultRuleIsRefused) {
    struct Case {
        TextPosition position;
        std::string text;
        bool refused;
    };
    // "abc" at Middle composes "*abc", exactly a default, so it is refused; Start gives "#abc",
    // and "ABC" and "abc " differ by case or a space, so they are added. "Free prize" at Start
    // matches "#Free prize".
    const Case cases[] = {
        {TextPosition::Middle, "abc", true},   {TextPosition::Start, "abc", false},
        {TextPosition::Middle, "ABC", false},  {TextPosition::Start, "Free prize", true},
        {TextPosition::Middle, "abc ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rig.messages.shown.clear();
        // Measured per case because the accepted cases stay in the store and lengthen the list.
        const std::size_t before = rig.shown().size();
        open();
        type(c.text);
        dialog->PositionChosen(c.position);
        dialog->Add();
        EXPECT_EQ(rig.shown().size(), before + (c.refused ? 0 : 1));
        EXPECT_EQ(rig.messages.shown, c.refused ? std::vector<MessageRequest>{kDuplicate}
                                                : std::vector<MessageRequest>{});
        EXPECT_TRUE(view.unloaded);
        // The view is shared by every opening, so the flag is cleared for the next case to prove
        // its own close.
        view.unloaded = false;
    }
    // A personal rule is no obstacle: the same one again is listed twice.
    open();
    type("abc");
    dialog->PositionChosen(TextPosition::Start);
    dialog->Add();
    // The accepted cases left "abc \t*", "ABC\t*", "abc\t#" in front of the defaults; the new
    // "abc\t#" goes before them, so the earlier one is now at index 3.
    EXPECT_EQ(rig.shown()[0], "abc\t#");
    EXPECT_EQ(rig.shown()[3], "abc\t#");
}

// Modify switches both captions and enables Add at once, because the filled-in text is not empty.
TEST_F(AddTitleDialogTest, ModifyFillsTheDialogFromTheSelectedRule) {
    rig.rules->AddRule("%- Sponsored", 1);
    open();
    prepareModify(0);
    EXPECT_EQ(view.text, "- Sponsored");
    EXPECT_EQ(view.position, TextPosition::End);
    EXPECT_TRUE(view.addEnabled);
    EXPECT_EQ(view.captions["cmdAdd"], "&Modify");
    EXPECT_EQ(view.captions["frmaddurl"], "Modify");
    EXPECT_TRUE(dialog->ModifyMode());
    // A marker that is none of the three leaves the toggle as it was.
    dialog->PrepareModify("x", '?');
    EXPECT_EQ(view.position, TextPosition::End);
}

// The list is other, old, abc, Free prize, and index 1 selects "old". Adding "new" at 0 makes
// FakeMainList shift the selection to 2, so the removal still hits "old" and only personal.lst is
// rewritten.
TEST_F(AddTitleDialogTest, ModifyOfAPersonalRuleReplacesItInItsFile) {
    rig.rules->AddRule("*old", 1);
    rig.rules->AddRule("*other", 1);  // personal: other, old
    // Snapshot of the default file, to show that a personal modify leaves it as it was.
    const std::string defaults = rig.dir.read("popsweep.lst");
    open();
    prepareModify(1);
    type("new");
    dialog->Add();
    EXPECT_EQ(rig.shown(), (Strings{"new\t*", "other\t*", "abc\t*", "Free prize\t#"}));
    EXPECT_EQ(rig.dir.read("personal.lst"), "*new\r\n*other\r\n");
    EXPECT_EQ(rig.dir.read("popsweep.lst"), defaults);
    EXPECT_TRUE(view.unloaded);
}

// Modifying a default moves it: the new text lands in personal.lst, and the old line leaves
// popsweep.lst.
TEST_F(AddTitleDialogTest, ModifyOfTheFirstDefaultRuleWithNoPersonalRules) {
    open();
    prepareModify(0);  // *abc, a default rule
    type("abcd");
    dialog->Add();
    EXPECT_EQ(rig.shown(), (Strings{"abcd\t*", "Free prize\t#"}));
    EXPECT_EQ(rig.dir.read("personal.lst"), "*abcd\r\n");
    EXPECT_EQ(rig.dir.read("popsweep.lst"), "#Free prize\r\n");
}

// The unchanged "*abc" is refused as a duplicate, yet the selected entry is still removed, so the
// rule disappears from the list and from popsweep.lst.
TEST_F(AddTitleDialogTest, ModifyIntoADefaultRuleStillRemovesTheSelectedOne) {
    open();
    prepareModify(0);  // confirms *abc unchanged
    dialog->Add();
    EXPECT_EQ(rig.messages.shown, std::vector<MessageRequest>{kDuplicate});
    EXPECT_EQ(rig.shown(), (Strings{"Free prize\t#"}));
    EXPECT_EQ(rig.dir.read("popsweep.lst"), "#Free prize\r\n");
    EXPECT_TRUE(view.unloaded);
}

// The removal follows the selection at Add time. List two, one, abc, Free prize with selection 1
// ("one"); inserting "deux" moves it to 2, so "one" is removed and "two" stays.
TEST_F(AddTitleDialogTest, ModifyRemovesWhatIsSelectedAtConfirmation) {
    rig.rules->AddRule("*one", 1);
    rig.rules->AddRule("*two", 1);  // two, one, abc, Free prize
    open();
    prepareModify(0);
    rig.mainList.selected = 1;  // meanwhile the user picks "one" in the main window
    type("deux");
    dialog->Add();
    EXPECT_EQ(rig.shown(), (Strings{"deux\t*", "two\t*", "abc\t*", "Free prize\t#"}));

    // Nothing selected any more (the rule was deleted): added, nothing removed.
    open();
    prepareModify(0);
    // With -1, ruleInserted leaves the selection at -1 because -1 < 0, so nothing is removed and
    // the list grows from 4 to 5.
    rig.mainList.selected = -1;
    type("trois");
    dialog->Add();
    EXPECT_EQ(rig.shown().size(), 5u);
    EXPECT_EQ(rig.shown()[0], "trois\t*");
}

TEST_F(AddTitleDialogTest, CaptionsAndTheModeComeFromTheLanguagePack) {
    std::filesystem::create_directories(rig.dir.file("language"));
    // Only a few keys are given; captions the pack lacks, such as chkEnd, keep their English text.
    // The title caption gains a trailing space, as the English one has.
    rig.dir.write("language/Deutsch.ini",
                  "[ADD]\r\n100=Neuer Titel\r\n102=Fenstertitel:\r\n106=A&nfang\r\n"
                  "[Main]\r\n102=&Ändern\r\n");
    // Set before open() so that Load reads this pack.
    rig.values().Language = "Deutsch";
    open();
    EXPECT_EQ(view.captions["frmaddurl"], "Neuer Titel");
    EXPECT_EQ(view.captions["frametitle"], "Fenstertitel: ");
    EXPECT_EQ(view.captions["chkStart"], "A&nfang");
    EXPECT_EQ(view.captions["chkEnd"], "&End");
    EXPECT_FALSE(dialog->ModifyMode());
    prepareModify(0);
    EXPECT_EQ(view.captions["cmdAdd"], "&Ändern");
    EXPECT_EQ(view.captions["frmaddurl"], "Ändern");
    EXPECT_TRUE(dialog->ModifyMode());
    // The English "&Modify" is no Modify caption under this pack.
    open();
    EXPECT_FALSE(dialog->ModifyMode());
}

}  // namespace
}  // namespace popsweep
