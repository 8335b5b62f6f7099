// The Options dialog's logic on a started program (simulated desktop), with a
// recording form.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "base/profile_file.h"
#include "dialogs/options_dialog.h"
#include "support/program_fixture.h"

namespace popsweep {
namespace {

// Keeps what the logic shows, as the form would; captions start as designed.
class RecordingOptionsView : public OptionsView {
public:
    // The captions as the form is designed, so names absent from a language pack keep these texts;
    // unknown names read as empty.
    RecordingOptionsView() {
        captions = {{"frmoptions", "Options"},
                    {"lblOptions", "Options"},
                    {"chkSafeMode", "&Safe Mode"},
                    {"cmddefault", "&Default"},
                    {"cmddefaultsound", "&Default"},
                    {"cmdDefaultStartUp", "&Default"},
                    {"cmddefaulttime", "&Default"},
                    {"op2", "More..."},
                    {"op3", "Others..."}};
    }
    // Overwrites only the names listed, and every other caption stays as designed.
    void applyCaptions(const std::vector<std::pair<std::string, std::string>>& list) override {
        for (const auto& [name, text] : list) captions[name] = text;
    }
    std::string caption(const std::string& name) const override {
        const auto it = captions.find(name);
        return it == captions.end() ? std::string() : it->second;
    }
    // The two closing-mode options act as a radio group: checking one clears the other, and
    // unchecking leaves the other as it is.
    void setChecked(std::string_view control, bool value) override {
        checked[std::string(control)] = value;
        // One group: the closing mode.
        if (control == "opCloseHW_AND" && value) checked["opCloseHW_OR"] = false;
        if (control == "opCloseHW_OR" && value) checked["opCloseHW_AND"] = false;
    }
    void setText(std::string_view control, const std::string& value) override {
        text[std::string(control)] = value;
    }
    void setEnabled(std::string_view control, bool value) override {
        enabled[std::string(control)] = value;
    }
    void showPage(OptionsPage p) override { page = p; }
    // Kept as a set, so repeated calls for one page collapse into a single entry.
    void setPageAvailable(OptionsPage p, bool available) override {
        if (available) {
            unavailable.erase(p);
        } else {
            unavailable.insert(p);
        }
    }
    void setTimeWarning(const std::string& value) override { warning = value; }
    void setSaveError(const std::string& value) override { saveError = value; }
    void selectTimeBox() override { timeBoxSelected = true; }
    void closeDialog() override { closed = true; }

    std::map<std::string, std::string> captions;
    std::map<std::string, bool> checked;
    std::map<std::string, std::string> text;
    std::map<std::string, bool> enabled;
    std::optional<OptionsPage> page;
    std::set<OptionsPage> unavailable;
    // Sentinels that tell a message set to "" apart from one that was never set.
    std::string warning = "<never set>";
    std::string saveError = "<never set>";
    bool timeBoxSelected = false;
    bool closed = false;
};

// Writes fail as on a full disk while `full` is set.
class DiskThatFills : public FileOps {
public:
    // While full, a write fails as POSIX write does, returning -1 with errno ENOSPC; otherwise it
    // passes through. The fixture hands this object to Program as its disk port.
    long write(int fd, const void* data, unsigned long size) override {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return FileOps::write(fd, data, size);
    }
    bool full = false;
};

class OptionsDialogTest : public test::ProgramFixture {
protected:
    // Starts the program, then opens the dialog.
    OptionsDialog& open() {
        // The program is started once per fixture, or again after program_ is reset: Begin, then
        // the main window on the fixture's view. Later calls only build a new dialog.
        if (!program_) {
            program_ = std::make_unique<Program>(
                dir.path(), ProgramPorts{messages, autostart, lock, shell, sim.hotKeys, sim.desktop,
                                         sim.pump, sim.sound, sim.clock, sim.platform, disk});
            program_->Begin({});
            program_->LoadMainWindow(view);
        }
        // Open() loads the settings from the file and fills the form, so every opening begins from
        // what is saved.
        dialog = std::make_unique<OptionsDialog>(program_->commands().OptionsContext(), form);
        dialog->Open();
        return *dialog;
    }
    Settings& values() { return program_->core().settings().values(); }
    // The form control is updated before the dialog is notified, matching what a real control
    // holds at that moment.
    void type(const char* control, const std::string& value) {
        form.text[control] = value;
        dialog->TextChanged(control, value);
    }
    void click(const char* control, bool value) {
        form.checked[control] = value;
        dialog->CheckClicked(control, value);
    }

    DiskThatFills disk;
    RecordingOptionsView form;
    std::unique_ptr<OptionsDialog> dialog;
};

TEST(OptionBindings, EachControlIsBoundToAKeyOfItsKind) {
    for (const OptionBinding& binding : OptionBindings()) {
        // Every binding must name a key in kSettingKeys. A Number binding must sit on an int16_t
        // member, and any other kind on a string member.
        const SettingKey* key = nullptr;
        for (const SettingKey& k : kSettingKeys)
            if (k.name == binding.key) key = &k;
        ASSERT_NE(key, nullptr) << binding.control;
        const bool number = std::holds_alternative<std::int16_t Settings::*>(key->member);
        EXPECT_EQ(number, binding.kind == OptionBinding::Kind::Number) << binding.control;
        EXPECT_TRUE(number || std::holds_alternative<std::string Settings::*>(key->member))
            << binding.control;
    }
}

TEST(OptionsNumberBoxes, TakeTheNumberTheTextBeginsWithRoundedDown) {
    // Spaces inside the text are skipped, as in " 7 5 " giving 75. A fraction floors toward minus
    // infinity, so "-0.5" gives -1, and "-32768.5" floors to -32769, outside int16 and so empty.
    // An exponent is not read ("1e3" gives 1), and text with no number gives 0.
    const std::vector<std::pair<std::string, std::optional<std::int16_t>>> cases = {
        {"500", 500},
        {"abc", 0},
        {"2.9", 2},
        {"", 0},
        {" 7 5 ", 75},
        {"250abc", 250},
        {"-5", -5},
        {"0.5", 0},
        {"-0.5", -1},
        {"+12", 12},
        {".9", 0},
        {"-", 0},
        {"1e3", 1},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", std::nullopt},
        {"-32769", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"32767.9", 32767},
        {"-32768.5", std::nullopt},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(OptionsDialog::LeadingNumber(text), number) << '"' << text << '"';
}

TEST_F(OptionsDialogTest, OpeningShowsTheFileAndDropsEditsNeverSaved) {
    dir.write("Close.wav", "RIFF");
    dir.write("popsweep.ini",
              "[Options]\r\nLog=1\r\nChilds=0\r\nCloseHW=0\r\nCloseMode=2\r\nCloseH=200\r\n"
              "CloseW=400\r\nTime=750\r\nPlaySound=1\r\nWaveSound=" +
                  dir.file("Close.wav") + "\r\nStartUp=1\r\nShadow=True\r\n");
    open();
    // A change made in memory only, which the second Open must drop.
    values().Childs = "1";  // an edit never saved
    // Assigning into form keeps the same object, so the dialog's reference stays valid while the
    // recorded state starts over.
    form = RecordingOptionsView();
    dialog->Open();

    EXPECT_EQ(values().Childs, "0");
    EXPECT_EQ(form.page, OptionsPage::General);
    EXPECT_EQ(form.warning, "");
    EXPECT_EQ(form.saveError, "");
    EXPECT_TRUE(form.checked["chkLog"]);
    EXPECT_FALSE(form.checked["chkSearchChilds"]);
    EXPECT_FALSE(form.checked["chkSafeMode"]);
    EXPECT_TRUE(form.checked["chkStartUp"]);
    EXPECT_TRUE(form.checked["chkPlay"]);
    EXPECT_FALSE(form.checked["chkCloseHW"]);
    for (const char* c : {"txtCloseHW_Height", "txtCloseHW_Width", "opCloseHW_AND", "opCloseHW_OR"})
        EXPECT_FALSE(form.enabled[c]) << c;
    // A mode other than "1" is OR, and becomes "0".
    EXPECT_TRUE(form.checked["opCloseHW_OR"]);
    EXPECT_FALSE(form.checked["opCloseHW_AND"]);
    EXPECT_EQ(values().CloseMode, "0");
    EXPECT_EQ(form.text["txtCloseHW_Height"], "200");
    EXPECT_EQ(form.text["txtCloseHW_Width"], "400");
    EXPECT_EQ(form.text["txttime"], "750");
    EXPECT_EQ(form.text["txtPlay"], dir.file("Close.wav"));
    // Both are enabled because PlaySound is 1 and the wave file exists.
    EXPECT_TRUE(form.enabled["txtPlay"]);
    EXPECT_TRUE(form.enabled["cmdplay"]);
    EXPECT_TRUE(form.checked["chkShadow"]);
    EXPECT_FALSE(form.enabled["chkTransparency"]);
    // Not the NT family: the Graphics page stays shut, every time.
    EXPECT_EQ(form.unavailable, std::set<OptionsPage>{OptionsPage::Graphics});
}

// "yes" and "2" are neither flag value: the boxes show unchecked and the settings keep these
// strings.
TEST_F(OptionsDialogTest, AFlagThatIsNeitherZeroNorOneShowsUncheckedAndIsLeftAsItIs) {
    dir.write("popsweep.ini", "[Options]\r\nLog=yes\r\nPlaySound=2\r\n");
    open();
    EXPECT_FALSE(form.checked["chkLog"]);
    EXPECT_FALSE(form.enabled["txtPlay"]);
    EXPECT_EQ(values().Log, "yes");
    EXPECT_EQ(values().PlaySound, "2");
}

TEST_F(OptionsDialogTest, ControlsChangeTheSettingsInMemoryAtOnce) {
    open();
    click("chkLog", true);
    click("chkSearchChilds", true);
    click("chkCloseHW", true);
    for (const char* c : {"txtCloseHW_Height", "txtCloseHW_Width", "opCloseHW_AND", "opCloseHW_OR"})
        EXPECT_TRUE(form.enabled[c]) << c;
    // "250abc" is stored as 250 and "-40" as -40, through the leading-number rule;
    // CloseModeClicked(false) gives mode "0".
    type("txtCloseHW_Width", "250abc");
    type("txtCloseHW_Height", "-40");
    dialog->CloseModeClicked(false);
    type("txttime", "75");
    click("chkPlay", true);
    EXPECT_TRUE(form.enabled["txtPlay"]);
    // A path to a missing file disables play; an existing file enables it again.
    type("txtPlay", dir.file("missing.wav"));
    EXPECT_FALSE(form.enabled["cmdplay"]);
    dir.write("ding.wav", "RIFF");
    type("txtPlay", dir.file("ding.wav"));
    EXPECT_TRUE(form.enabled["cmdplay"]);

    EXPECT_EQ(values().Log, "1");
    EXPECT_EQ(values().Childs, "1");
    EXPECT_EQ(values().CloseHW, "1");
    EXPECT_EQ(values().CloseW, 250);
    EXPECT_EQ(values().CloseH, -40);
    EXPECT_EQ(values().CloseMode, "0");
    EXPECT_EQ(values().Time, 75);
    EXPECT_EQ(values().PlaySound, "1");
    EXPECT_EQ(values().WaveSound, dir.file("ding.wav"));

    click("chkCloseHW", false);
    EXPECT_FALSE(form.enabled["opCloseHW_OR"]);
    EXPECT_EQ(values().CloseHW, "0");
    // A number beyond the range never reaches the setting.
    type("txttime", "40000");
    EXPECT_EQ(values().Time, 75);
}

TEST_F(OptionsDialogTest, CloseWithoutSavingKeepsTheChangeInMemoryOnly) {
    open();
    click("chkLog", true);
    dialog->CloseWithoutSaving();
    EXPECT_TRUE(form.closed);
    EXPECT_EQ(values().Log, "1");
    // setting() shows the saved value, still "0" because nothing was written.
    EXPECT_EQ(setting("Log"), "0");
    // Logging is on for the scan: the next closure is written down.
    program_->core().rules().AddRule("*casino", 0);
    sim.desktop.open({0, "Online casino", "IEFrame"});
    program_->commands().ScanCycle();
    EXPECT_TRUE(dir.exists("popsweep.log"));
    // The closure saved the settings, the unsaved option with them.
    EXPECT_EQ(setting("Log"), "1");

    // Opening again reads the file again: an option never written is dropped.
    click("chkSearchChilds", true);
    dialog->CloseWithoutSaving();
    dialog->Open();
    EXPECT_EQ(values().Childs, "0");
}

TEST_F(OptionsDialogTest, SaveWritesEveryKeyAndClosesTheIntervalWaitsForTheNextStart) {
    open();
    type("txttime", "750");
    click("chkCloseHW", true);
    type("txtCloseHW_Height", "200");
    type("txtCloseHW_Width", "400");
    click("chkStartUp", true);
    // Starting as unregistered shows that Save registers the program when the box is checked.
    autostart.registered = false;
    dialog->Save();
    EXPECT_TRUE(form.closed);
    EXPECT_EQ(form.warning, "");
    EXPECT_EQ(form.saveError, "");
    EXPECT_EQ(setting("Time"), "750");
    EXPECT_EQ(setting("CloseHW"), "1");
    EXPECT_EQ(setting("CloseH"), "200");
    EXPECT_EQ(setting("CloseW"), "400");
    EXPECT_EQ(setting("StartUp"), "1");
    EXPECT_TRUE(autostart.registered);
    // The timer was set once, at start-up, with the old interval.
    int intervals = 0;
    // rfind from position 0 is a starts-with test; only the start-up "interval 500" event may
    // appear, because Save does not reset the timer.
    for (const auto& e : view.events) intervals += e.rfind("interval ", 0) == 0;
    EXPECT_EQ(intervals, 1);
    EXPECT_TRUE(view.saw("interval 500"));
}

TEST_F(OptionsDialogTest, SaveRefusesATimeBelowOneButAppliesTheStartUpChoice) {
    // Each time is below 1 after the leading-number rule: empty and "abc" give 0, and "0.5" floors
    // to 0. Each time is tried with both start-up choices.
    for (const std::string time : {"", "0", "-5", "0.5", "abc"}) {
        for (const bool startUp : {true, false}) {
            dir.write("popsweep.ini", "[Options]\r\nTime=500\r\nStartUp=0\r\n");
            // Each round restarts the program and the form on a rewritten file, so no round
            // inherits the last one's state.
            program_.reset();
            form = RecordingOptionsView();
            open();
            const std::string before = dir.read("popsweep.ini");
            // The registration starts opposite to the box, so the final check proves the choice
            // was applied despite the refusal.
            autostart.registered = !startUp;
            click("chkStartUp", startUp);
            // Another page is shown first, to prove the warning switches to the More page.
            form.page = OptionsPage::Others;
            type("txttime", time);
            dialog->Save();
            EXPECT_FALSE(form.closed) << time;
            EXPECT_EQ(form.warning, "The Search Refresh Time value is not valid!") << time;
            EXPECT_TRUE(form.timeBoxSelected);
            EXPECT_EQ(form.page, OptionsPage::More) << "the warning's page is shown";
            EXPECT_EQ(dir.read("popsweep.ini"), before) << time;
            EXPECT_EQ(autostart.registered, startUp) << time;
        }
    }
}

TEST_F(OptionsDialogTest, ASaveTheDiskRefusesKeepsTheFileAndTheDialogAndSaysSo) {
    open();
    const std::string before = dir.read("popsweep.ini");
    type("txttime", "900");
    // From here every write fails. The file must keep its old content, and the dialog stays open
    // with the error while the new time stays in memory.
    disk.full = true;
    dialog->Save();
    EXPECT_FALSE(form.closed);
    EXPECT_NE(form.saveError.find("could not be saved"), std::string::npos) << form.saveError;
    EXPECT_EQ(dir.read("popsweep.ini"), before);
    EXPECT_EQ(values().Time, 900) << "the option stays in force";

    disk.full = false;
    // With space again, the same Save succeeds, clears the error and closes.
    dialog->Save();
    EXPECT_TRUE(form.closed);
    EXPECT_EQ(form.saveError, "");
    EXPECT_EQ(setting("Time"), "900");
}

TEST_F(OptionsDialogTest, AStartUpEntryThatCannotBeWrittenKeepsTheDialogOpen) {
    open();
    autostart.registered = false;
    // Registration fails after the settings are written, so the file holds StartUp=1 but the
    // dialog stays open with the error.
    autostart.fails = true;
    click("chkStartUp", true);
    dialog->Save();
    EXPECT_EQ(setting("StartUp"), "1") << "the settings were saved";
    EXPECT_FALSE(form.closed);
    EXPECT_NE(form.saveError.find("start with the desktop session"), std::string::npos);
}

TEST_F(OptionsDialogTest, DefaultButtonsAndPlay) {
    dir.write("Close.wav", "RIFF");
    // The wave path points to no file, so play starts disabled; Close.wav in the program directory
    // is what the sound default supplies.
    dir.write("popsweep.ini", "[Options]\r\nWaveSound=/nowhere.wav\r\nStartUp=1\r\n");
    open();
    EXPECT_FALSE(form.enabled["cmdplay"]);
    dialog->DefaultSizes();
    dialog->DefaultTime();
    dialog->DefaultSound();
    dialog->DefaultStartUp();
    EXPECT_EQ(form.text["txtCloseHW_Height"], "300");
    EXPECT_EQ(form.text["txtCloseHW_Width"], "300");
    EXPECT_EQ(form.text["txttime"], "500");
    EXPECT_EQ(form.text["txtPlay"], dir.file("Close.wav"));
    EXPECT_TRUE(form.enabled["cmdplay"]);
    EXPECT_FALSE(form.checked["chkStartUp"]);
    EXPECT_EQ(values().CloseH, 300);
    EXPECT_EQ(values().CloseW, 300);
    EXPECT_EQ(values().Time, 500);
    EXPECT_EQ(values().WaveSound, dir.file("Close.wav"));
    EXPECT_EQ(values().StartUp, "0");

    // Cleared so that only Play's sound event is compared.
    sim.sound.events.clear();
    dialog->Play();
    EXPECT_EQ(sim.sound.events, std::vector<std::string>{"play " + dir.file("Close.wav")});
}

TEST_F(OptionsDialogTest, SafeModeBoxAddsTheBrowserWindowsOpenAtEachOpening) {
    open();
    const WindowHandle first = sim.desktop.open({0, "Mail", "IEFrame"});
    // Checking the box adds the browser windows open at that moment to the engine's safe list and
    // ticks the main window's box.
    click("chkSafeMode", true);
    EXPECT_EQ(program_->runtime().SafeModeFlag, "1");
    EXPECT_EQ(program_->core().engine().safeList(), std::vector<std::string>{HandleText(first)});
    EXPECT_TRUE(view.safeModeChecked);

    const WindowHandle second = sim.desktop.open({0, "Bank", "IEFrame"});
    // Each opening while safe mode is on adds the open browsers again, so the first window is
    // listed twice.
    dialog->Open();
    EXPECT_TRUE(form.checked["chkSafeMode"]);
    EXPECT_EQ(program_->core().engine().safeList(),
              (std::vector<std::string>{HandleText(first), HandleText(first), HandleText(second)}));

    // Unchecking empties the list, and later openings add nothing.
    click("chkSafeMode", false);
    EXPECT_EQ(program_->runtime().SafeModeFlag, "0");
    EXPECT_TRUE(program_->core().engine().safeList().empty());
    // Off: opening changes nothing.
    sim.desktop.open({0, "News", "IEFrame"});
    dialog->Open();
    EXPECT_TRUE(program_->core().engine().safeList().empty());
}

TEST_F(OptionsDialogTest, GraphicsPageOnTheNtFamilyShadowIsWrittenAtOnce) {
    sim.platform.ntFamily = true;
    open();
    EXPECT_TRUE(form.unavailable.empty());
    // On the NT family every page is available. The Shadow key is written to the file on each
    // click, but the shadow is applied only when checked, and only once here.
    click("chkShadow", true);
    EXPECT_EQ(sim.platform.dropShadows, 1);
    EXPECT_EQ(setting("Shadow"), "True");
    click("chkShadow", false);
    EXPECT_EQ(setting("Shadow"), "False");
    EXPECT_EQ(sim.platform.dropShadows, 1) << "the shadow is never taken back";
    EXPECT_FALSE(values().Shadow);
}

TEST_F(OptionsDialogTest, CaptionsComeFromThePackOrStayAsDesigned) {
    // Read as the English pack. lblOptions receives the title with ":" appended, one entry
    // supplies every Default button's caption, and an empty entry is used as given, while captions
    // the pack lacks keep the designed text.
    dir.write("language/English.ini",
              "[VERSION]\r\n100=105\r\n[Options]\r\n100=Optionen\r\n307=&Vorgabe\r\n300=\r\n");
    open();
    EXPECT_EQ(form.captions["frmoptions"], "Optionen");
    EXPECT_EQ(form.captions["lblOptions"], "Optionen:");
    EXPECT_EQ(form.captions["cmddefault"], "&Vorgabe");
    EXPECT_EQ(form.captions["cmddefaulttime"], "&Vorgabe");
    EXPECT_EQ(form.captions["cmdDefaultStartUp"], "&Vorgabe");
    EXPECT_EQ(form.captions["op2"], "") << "an empty text in the pack is used";
    EXPECT_EQ(form.captions["op3"], "Others...");
    EXPECT_EQ(form.captions["chkSafeMode"], "&Safe Mode");
}

}  // namespace
}  // namespace popsweep
