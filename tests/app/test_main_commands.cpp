// The main window's commands, language packs, hot keys, about box and logo, as
// the core runs them against a recording view.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/about.h"
#include "app/program.h"
#include "app/scramble.h"
#include "base/language_packs.h"
#include "support/program_fixture.h"

namespace popsweep {
namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Each case pins one rule of ScrambleText: letters are lowercased first, then each byte gets its
// 1-based position added, so "Ab" becomes 'a'+1 and 'b'+2, giving "bd". The CASINO row shows that
// upper and lower case scramble alike, and an empty text stays empty.
TEST(ScrambleText, ShiftsEachCharacterByItsPosition) {
    const struct {
        std::string text;
        std::string scrambled;
    } cases[] = {
        {"Ab", "bd"},
        {"a\xFE", "b256"},              // above 255: its digits
        {"abcd\xFF", "bdfh"},           // 255 + 5 = 260: dropped
        {"abcde\xFF", "bdfhj"},         // 255 + 6 = 261: dropped
        {"abcdef\xFF", "bdfhjl262"},
        {"CASINO", ScrambleText("casino")},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ScrambleText(c.text), c.scrambled) << c.text;
}

// CaptionForText looks a scrambled text up among stored words: PopSweep gives the resting logo,
// Who are you gives a different caption, and an unknown word gives nothing. IsHiddenWord matches
// PopCorn whatever its letter case, and the size check shows each of popcorn's seven letters stays
// one character.
TEST(ScrambleText, StoredWordsCallUpCaptionsAndTheHiddenMessage) {
    const auto resting = CaptionForText(ScrambleText("PopSweep"));
    ASSERT_TRUE(resting);
    EXPECT_TRUE(resting->restingLogo);
    const auto other = CaptionForText(ScrambleText("Who are you"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->restingLogo);
    EXPECT_NE(other->caption, resting->caption);
    EXPECT_FALSE(CaptionForText(ScrambleText("casino")));
    EXPECT_TRUE(IsHiddenWord(ScrambleText("PopCorn")));
    EXPECT_EQ(ScrambleText("popcorn").size(), 7u);
    EXPECT_FALSE(IsHiddenWord(ScrambleText("")));
}

// AboutText takes the version as major, minor and build, and the closed-window counter as text;
// rfind at position 0 is a starts-with check, and the pieces are joined with CR LF breaks.
TEST(AboutText, IsBuiltFromItsPiecesWithTheCounter) {
    const std::string text = AboutText({1, 0, 16}, "42");
    EXPECT_EQ(text.rfind("PopSweep Zavere v1.0.16\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\n" + std::string(42, ' ') + "- "), std::string::npos);
    EXPECT_NE(text.find(" The Program searches predetermined and user-defined strings"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nSpecial Thanks to:\r\n\r\n- "), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nAd Windows Closed by PopSweep Zavere: 42\r\nRemember to update your "
                        "version from https://popsweep.example.org/"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n\r\nProject started On October, 15th, 2001 for personal use!"));
}

// ListLanguagePacks returns no list at all, rather than an empty one, both for a missing language
// folder and for a folder with no pack in it: a directory named like a pack, a non-ini file and a
// dot file do not count.
TEST(LanguagePacks, MenuNamesFromTheFolder) {
    test::TempDir dir;
    EXPECT_FALSE(ListLanguagePacks(dir.path())) << "no language folder";
    fs::create_directories(dir.file("language/sub.ini"));
    dir.write("language/readme.txt", "");
    dir.write("language/.hidden.ini", "");
    EXPECT_FALSE(ListLanguagePacks(dir.path())) << "no pack in it";
    for (const char* name : {"english.ini", "SPANISH.INI", "deutsch.ini", "spanish.ini"}) {
        dir.write(std::string("language/") + name, "");
    }
    // english.ini is left out because English is the menu's fixed first item. The rest are sorted
    // by display name, with the first letter upper case and the rest lower, so two files differing
    // only in case give Spanish twice.
    EXPECT_EQ(ListLanguagePacks(dir.path()), (Strings{"Deutsch", "Spanish", "Spanish"}));
    EXPECT_EQ(LanguageDisplayName("pORTUGUESE.Ini"), "Portuguese");
}

// Three rules in all, two from popsweep.lst and one from personal.lst; the count captions below
// rely on that total.
class MainCommandsTest : public test::ProgramFixture {
protected:
    MainCommandsTest() {
        dir.write("popsweep.lst", "*casino\r\n#Free\r\n");
        dir.write("personal.lst", "#mine\r\n");
    }
    // A reference to the fixture's program_, so the tests can write program-> as if it were a
    // member.
    std::unique_ptr<Program>& program = program_;
};

// Without the fixture's English pack, the start ends with the fatal box, titled with the window
// title, before the program runs.
TEST_F(MainCommandsTest, NoLanguagePackIsFatal) {
    fs::remove(dir.file("language/English.ini"));
    EXPECT_EQ(start(), Program::StartResult::Ended);
    EXPECT_EQ(messages.shown,
              (std::vector<MessageRequest>{
                  {"Fatal Error: Language Pack not finded, please reinstall the program to continue!",
                   "PopSweep Zavere v.1.0.16 BETA", MessageIcon::Error, MessageButtons::Ok}}));
    EXPECT_TRUE(sim.hotKeys.held.size() == 4u) << "the hot keys come before the texts";
}

// The Language setting checks a menu item only when it equals the pack's display name exactly.
// Lowercase spanish therefore checks the English item at index 0 instead.
TEST_F(MainCommandsTest, CurrentLanguageIsCheckedByExactName) {
    dir.write("language/Spanish.ini", "[MAIN]\r\n100=&Añadir\r\n");
    const struct {
        const char* language;
        std::vector<bool> checks;
    } cases[] = {{"Spanish", {false, true}}, {"spanish", {true, false}}, {"English", {true, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        dir.write("popsweep.ini", std::string("[Options]\r\nLanguage=") + c.language + "\r\n");
        ASSERT_EQ(start(), Program::StartResult::Running);
        EXPECT_EQ(view.languageItems, Strings{"Spanish"});
        EXPECT_EQ(view.languageChecks, c.checks);
        // The texts come from the file whatever the letter case of its name.
        EXPECT_EQ(view.captions["cmdAdd"], c.checks[1] || c.language[0] == 's' ? "&Añadir" : "&Add");
    }
}

// ChooseLanguage(1) picks the second menu item, the Deutsch pack; its VERSION of 105 meets the
// required pack version, so no box is shown. Top-level menu captions are padded with two spaces on
// each side, and the 108 text is followed by a space and the rule count, 3.
TEST_F(MainCommandsTest, ChoosingALanguageAppliesAndSavesItAtOnce) {
    dir.write("language/Deutsch.ini",
              "[VERSION]\r\n100=105\r\n[MAIN]\r\n100=\r\n108=Regeln gesamt:\r\n"
              "[MAIN-MENU]\r\n100=&Datei\r\n[Options]\r\n101=&Sicherer Modus\r\n");
    ASSERT_EQ(start(), Program::StartResult::Running);
    view.captions["mnuFile_safe"] = "Safe &Mode";
    program->commands().ChooseLanguage(1);
    EXPECT_EQ(setting("Language"), "Deutsch");
    EXPECT_EQ(view.languageChecks, (std::vector<bool>{false, true}));
    EXPECT_EQ(view.captions["cmdAdd"], "") << "an empty text in the pack is used as it is";
    EXPECT_EQ(view.captions["cmdDelete"], "&Delete");
    EXPECT_EQ(view.captions["mnuFile"], "  &Datei  ");
    EXPECT_EQ(view.captions["mnuFile_safe"], "&Sicherer Modus");
    EXPECT_EQ(view.countCaption, "Regeln gesamt: 3");
    // Back to English: a text the pack lacks keeps the item's current caption.
    program->commands().ChooseLanguage(0);
    EXPECT_EQ(view.captions["cmdAdd"], "&Add");
    EXPECT_EQ(view.captions["mnuFile_safe"], "&Sicherer Modus");
    EXPECT_TRUE(messages.shown.empty());
}

// Only a pack whose VERSION 100 value is below 105 or not a number gets the report, which also
// opens the web site. A pack with no VERSION section passes, and every pack's texts are used
// either way.
TEST_F(MainCommandsTest, OlderPackIsReportedAndUsed) {
    const struct {
        const char* pack;
        bool reported;
    } cases[] = {{"[VERSION]\r\n100=104\r\n[MAIN]\r\n100=&Old\r\n", true},
                 {"[MAIN]\r\n100=&Old\r\n", false},
                 {"[VERSION]\r\n100=106\r\n[MAIN]\r\n100=&Old\r\n", false},
                 {"[VERSION]\r\n100=new\r\n[MAIN]\r\n100=&Old\r\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pack);
        // Both recorders are emptied so that each case counts only what its own start did.
        messages.shown.clear();
        shell.opened.clear();
        dir.write("language/English.ini", c.pack);
        ASSERT_EQ(start(), Program::StartResult::Running);
        EXPECT_EQ(view.captions["cmdAdd"], "&Old");
        EXPECT_EQ(messages.shown.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(shell.opened, c.reported ? Strings{kWebSiteAddress} : Strings{});
    }
}

// The four hot keys are held from start until Shutdown. DispatchHotKey maps id 0 to enable, 1 to
// disable, 2 to Search and any other id to Panic, which here asks the one open browser window to
// close.
TEST_F(MainCommandsTest, HotKeysAreHeldWhileTheProgramRunsAndDispatched) {
    ASSERT_EQ(start(), Program::StartResult::Running);
    EXPECT_EQ(sim.hotKeys.held.size(), 4u);
    EXPECT_EQ(sim.hotKeys.held[1], std::make_pair(HotKeyModifier::Control, HotKeyKey::F12));
    EXPECT_EQ(sim.hotKeys.held[3], std::make_pair(HotKeyModifier::Alt, HotKeyKey::P));

    program->commands().DispatchHotKey(1);
    EXPECT_EQ(setting("Status"), "0");
    program->commands().DispatchHotKey(0);
    EXPECT_EQ(setting("Status"), "1");
    program->commands().DispatchHotKey(2);  // Search with no browser window open
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    const WindowHandle browser = sim.desktop.open({0, "any page", "IEFrame"});
    program->commands().DispatchHotKey(7);  // any other id is Panic
    EXPECT_EQ(sim.desktop.closeRequests(), std::vector<WindowHandle>{browser});

    program->Shutdown();
    EXPECT_TRUE(sim.hotKeys.held.empty());
}

// Search counts a window of class IEFrame as a browser window; with none open, it warns and
// returns false without opening the dialog.
TEST_F(MainCommandsTest, SearchOpensTheDialogOnlyWithBrowserWindows) {
    ASSERT_EQ(start(), Program::StartResult::Running);
    EXPECT_FALSE(program->commands().Search());
    EXPECT_EQ(messages.shown,
              (std::vector<MessageRequest>{
                  {"There are not open Internet Explorer, Netscape or Opera Windows right now!",
                   "PopSweep Zavere v.1.0.16 BETA", MessageIcon::Warning, MessageButtons::Ok}}));
    EXPECT_FALSE(view.saw("search and add"));
    sim.desktop.open({0, "a page", "IEFrame"});
    EXPECT_TRUE(program->commands().Search());
    EXPECT_TRUE(view.saw("search and add"));
}

// The recording box answers No unless answers are queued, so the first DeleteRule keeps all three
// rules. Rule 0 is personal.lst's mine, so deleting it empties that file and the count drops to 2.
TEST_F(MainCommandsTest, DeleteAndClearListAskFirst) {
    ASSERT_EQ(start(), Program::StartResult::Running);
    EXPECT_FALSE(program->commands().DeleteRule(0));  // answered No
    EXPECT_EQ(program->core().rules().toClose().size(), 3u);
    EXPECT_EQ(messages.shown.back(),
              (MessageRequest{"Do you wish to delete this window title?", "Delete?",
                              MessageIcon::Question, MessageButtons::YesNo}));
    messages.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(program->commands().DeleteRule(0));
    EXPECT_EQ(dir.read("personal.lst"), "");
    EXPECT_EQ(view.countCaption, "Total Rules: 2");

    // ClearList asks as well; after a Yes it empties the rule list and popsweep.lst, and the count
    // reads 0.
    EXPECT_FALSE(program->commands().ClearList());
    EXPECT_EQ(messages.shown.back().text,
              "This option will delete all your rules\r\n\r\nDo you want to continue anyway?");
    messages.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(program->commands().ClearList());
    EXPECT_TRUE(program->core().rules().toClose().empty());
    EXPECT_EQ(view.countCaption, "Total Rules: 0");
    EXPECT_EQ(dir.read("popsweep.lst"), "");
}

// The Killed counter is read at each About rather than at start, so changing it in the settings
// between the two boxes changes the second text.
TEST_F(MainCommandsTest, ViewLogAboutAndTheLogo) {
    dir.write("popsweep.ini", "[Options]\r\nKilled=41\r\n");
    ASSERT_EQ(start(), Program::StartResult::Running);
    program->commands().ViewLog();
    EXPECT_EQ(shell.editedFiles, Strings{dir.path() + "/popsweep.log"});

    program->commands().About();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "About PopSweep Zavere...");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    EXPECT_NE(messages.shown[0].text.find("Closed by PopSweep Zavere: 41\r\n"), std::string::npos);
    program->core().settings().values().Killed = "45";
    program->commands().About();
    EXPECT_NE(messages.shown[1].text.find("Closed by PopSweep Zavere: 45\r\n"), std::string::npos);

    // LogoClicked with empty text, or with a word that is not hidden, shows nothing, so the box
    // count stays at two; popcorn, a hidden word, shows the message with no icon.
    program->commands().LogoClicked("");
    program->commands().LogoClicked("casino");
    EXPECT_EQ(messages.shown.size(), 2u);
    program->commands().LogoClicked("popcorn");
    EXPECT_EQ(messages.shown.back(),
              (MessageRequest{"...i'm standing waiting for something...", "How do you find this?",
                              MessageIcon::None, MessageButtons::Ok}));
}

}  // namespace
}  // namespace popsweep
