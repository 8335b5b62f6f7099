#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/localized_text.h"
#include "base/settings.h"
#include "rules/rule_store.h"
#include "support/failing_file_ops.h"
#include "support/fake_ports.h"
#include "support/temp_dir.h"

namespace popsweep {
namespace {

using Lines = std::vector<std::string>;

class RuleStoreTest : public ::testing::Test {
protected:
    RuleStore& store(FileOps& ops = FileOps::system()) {
        store_ = std::make_unique<RuleStore>(RuleStoreContext{
            dir.path(), "PopSweep Zavere v.1.0.16 BETA", texts, messages,
            [this] { ++webSiteOpened; }, ops});
        store_->setObserver(&view);
        return *store_;
    }
    RuleStore& loaded(const std::string& defaults, const std::string& personal) {
        dir.write("popsweep.lst", defaults);
        dir.write("personal.lst", personal);
        store().LoadRuleFiles();
        return *store_;
    }

    test::TempDir dir;
    Settings settings;
    TextLookup texts{dir.path(), settings};
    test::FakeMessageBoxes messages;
    test::FakeMainView view;
    int webSiteOpened = 0;
    std::unique_ptr<RuleStore> store_;
};

TEST(RuleForms, DisplayAndStoredFormsConvert) {
    EXPECT_EQ(DisplayFormOf("*casino"), "casino\t*");
    EXPECT_EQ(StoredFormOf("casino\t*"), "*casino");
    EXPECT_EQ(StoredFormOf("\t"), "");     // the empty line writes back as an empty line
    EXPECT_EQ(StoredFormOf("\t#"), "#");
    EXPECT_EQ(DisplayFormOf(""), "\t");   // an empty line: empty marker, empty text
    EXPECT_EQ(DisplayFormOf("#"), "\t#"); // a marker alone: an empty text
    EXPECT_EQ(RuleTextOf("casino\t*"), "casino");
    EXPECT_EQ(RuleMarkerOf("casino\t*"), '*');
    EXPECT_EQ(RuleTextOf("\t"), "");
}

TEST_F(RuleStoreTest, LoadsDefaultsAndWritesThemBackUnchanged) {
    const std::string defaults = "*casino\r\n#Free \r\n%- Ad\r\n\r\n*";
    RuleStore& s = loaded(defaults, "");
    EXPECT_EQ(s.toClose(), (Lines{"casino\t*", "Free \t#", "- Ad\t%", "\t", "\t*"}));
    EXPECT_EQ(s.repeated(), (Lines{"*casino", "#Free ", "%- Ad", "", "*"}));
    EXPECT_TRUE(s.personal().empty());
    // The empty line counts as a rule.
    EXPECT_EQ(view.countCaption, "Total Rules: 5");
    s.SaveDefaultRules(0);
    EXPECT_EQ(dir.read("popsweep.lst"), "*casino\r\n#Free \r\n%- Ad\r\n\r\n*\r\n");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RuleStoreTest, PersonalRulesLoadReversedAndLeaveTheFileAsItWas) {
    const std::string personal = "#a\r\n*b\n%c";  // a lone LF stays inside the second rule
    RuleStore& s = loaded("*casino\r\n", personal);
    EXPECT_EQ(s.toClose(), (Lines{"b\n%c\t*", "a\t#", "casino\t*"}));
    EXPECT_EQ(s.personal(), (Lines{"*b\n%c", "#a"}));
    EXPECT_EQ(dir.read("personal.lst"), personal);
    EXPECT_FALSE(dir.exists("personal.tmp"));

    RuleStore& t = loaded("*casino\r\n", "#a\r\n*b\r\n%c\r\n");
    EXPECT_EQ(t.toClose(), (Lines{"c\t%", "b\t*", "a\t#", "casino\t*"}));
    EXPECT_EQ(t.personal(), (Lines{"%c", "*b", "#a"}));
    t.AddRule("*d", 1);
    EXPECT_EQ(dir.read("personal.lst"), "*d\r\n%c\r\n*b\r\n#a\r\n");
    EXPECT_EQ(t.toClose().front(), "d\t*");
    t.RefrescarNumReglas();
    EXPECT_EQ(view.countCaption, "Total Rules: 5");
    EXPECT_FALSE(dir.exists("personal.tmp"));
}

// Loading takes the personal rules as AddRule would take them one by one: each
// in front of the ones before it, repeats of any default rule dropped, repeats
// among themselves kept; the view hears of the whole list once.
TEST_F(RuleStoreTest, LoadedPersonalRulesAreTheListAddRuleWouldMake) {
    RuleStore& s =
        loaded("*zeta\r\n#alpha\r\n*mid\r\n", "*mid\r\n#x\r\n*zeta\r\n#x\r\n#alpha\r\n%y\r\n");
    EXPECT_EQ(s.toClose(), (Lines{"y\t%", "x\t#", "x\t#", "zeta\t*", "alpha\t#", "mid\t*"}));
    EXPECT_EQ(s.personal(), (Lines{"%y", "#x", "#x"}));
    EXPECT_EQ(view.events, Lines{"reset"});
    EXPECT_EQ(view.countCaption, "Total Rules: 6");

    // Every default rule is still known as one, wherever it stands in the file.
    for (const char* rule : {"*zeta", "#alpha", "*mid"}) {
        messages.shown.clear();
        s.AddRule(rule, 1);
        EXPECT_EQ(messages.shown.size(), 1u) << rule;
    }
    EXPECT_EQ(s.personal().size(), 3u);

    // A reader of the list can tell that it changed, even when only the
    // personal rules were read.
    dir.write("personal.lst", "#only\r\n");
    ::unlink(dir.file("popsweep.lst").c_str());
    messages.answers = {MessageAnswer::No};
    RuleStore& t = store();
    const std::uint64_t before = t.generation();
    t.LoadRuleFiles();
    EXPECT_EQ(t.toClose(), Lines{"only\t#"});
    EXPECT_NE(t.generation(), before);
}

TEST_F(RuleStoreTest, ViewFollowsTheList) {
    RuleStore& s = loaded("*casino\r\n", "#a\r\n");
    view.events.clear();
    s.AddRule("*x", 1);
    s.RemoveRuleAt(2);
    EXPECT_EQ(view.events, (Lines{"inserted 0 x\t*", "removed 2"}));
}

TEST_F(RuleStoreTest, PersonalCopyOfADefaultRuleIsDroppedSilently) {
    RuleStore& s = loaded("*casino\r\n", "*casino\r\n#mine\r\n");
    EXPECT_EQ(s.toClose(), (Lines{"mine\t#", "casino\t*"}));
    EXPECT_TRUE(messages.shown.empty());
    // Still in the file until the personal rules are next saved.
    EXPECT_EQ(dir.read("personal.lst"), "*casino\r\n#mine\r\n");
    s.AddRule("%new", 1);
    EXPECT_EQ(dir.read("personal.lst"), "%new\r\n#mine\r\n");
}

TEST_F(RuleStoreTest, DuplicateTestComparesWholeStoredRules) {
    const struct {
        std::string rule;
        bool accepted;
    } cases[] = {
        {"*abc", false},  // equal to a default rule
        {"#abc", true},   // other marker
        {"*ABC", true},   // other letter case
        {"*abc ", true},
    };
    for (const auto& c : cases) {
        RuleStore& s = loaded("*abc\r\n", "");
        messages.shown.clear();
        s.AddRule(c.rule, 1);
        EXPECT_EQ(s.personal().size(), c.accepted ? 1u : 0u) << c.rule;
        EXPECT_EQ(messages.shown.size(), c.accepted ? 0u : 1u) << c.rule;
        if (!c.accepted) {
            EXPECT_EQ(messages.shown[0].text, "The text you want to add is already in the database!");
            EXPECT_EQ(messages.shown[0].title, "PopSweep Zavere v.1.0.16 BETA");
            EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        }
    }
    // Without report the duplicate is refused silently.
    RuleStore& s = loaded("*abc\r\n", "");
    messages.shown.clear();
    s.AddRule("*abc", 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(s.personal().empty());
}

TEST_F(RuleStoreTest, DeletedDefaultRuleCannotBeAddedAgain) {
    RuleStore& s = loaded("*abc\r\n*def\r\n", "");
    s.RemoveRuleAt(0);
    EXPECT_EQ(dir.read("popsweep.lst"), "*def\r\n");
    s.AddRule("*abc", 1);
    EXPECT_TRUE(s.personal().empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    // A personal rule equal to another personal rule is added again.
    s.AddRule("#mine", 1);
    s.AddRule("#mine", 1);
    EXPECT_EQ(s.personal(), (Lines{"#mine", "#mine"}));
}

TEST_F(RuleStoreTest, RemoveRuleAtRewritesTheFileTheRuleCameFrom) {
    const struct {
        std::string personal;
        int position;
        Lines toClose;
        std::string personalFile;
        std::string defaultsFile;
    } cases[] = {
        // two personal rules (shown as p1, p2), then d1, d2, d3
        {"#p2\r\n#p1\r\n", 1, {"p1\t#", "d1\t*", "d2\t*", "d3\t*"}, "#p1\r\n", "*d1\r\n*d2\r\n*d3\r\n"},
        {"#p2\r\n#p1\r\n", 2, {"p1\t#", "p2\t#", "d2\t*", "d3\t*"}, "#p2\r\n#p1\r\n", "*d2\r\n*d3\r\n"},
        {"#p2\r\n#p1\r\n", 0, {"p2\t#", "d1\t*", "d2\t*", "d3\t*"}, "#p2\r\n", "*d1\r\n*d2\r\n*d3\r\n"},
        // one personal rule: position 1 is the first default rule
        {"#p1\r\n", 1, {"p1\t#", "d2\t*", "d3\t*"}, "#p1\r\n", "*d2\r\n*d3\r\n"},
        // no entry there: nothing removed, the default file is still written
        {"#p1\r\n", 9, {"p1\t#", "d1\t*", "d2\t*", "d3\t*"}, "#p1\r\n", "*d1\r\n*d2\r\n*d3\r\n"},
        {"#p1\r\n", -1, {"p1\t#", "d1\t*", "d2\t*", "d3\t*"}, "#p1\r\n", "*d1\r\n*d2\r\n*d3\r\n"},
    };
    for (const auto& c : cases) {
        RuleStore& s = loaded("*d1\r\n*d2\r\n*d3\r\n", c.personal);
        s.RemoveRuleAt(c.position);
        EXPECT_EQ(s.toClose(), c.toClose) << c.position;
        EXPECT_EQ(dir.read("personal.lst"), c.personalFile) << c.position;
        EXPECT_EQ(dir.read("popsweep.lst"), c.defaultsFile) << c.position;
    }
}

TEST_F(RuleStoreTest, ClearingEmptiesTheShownListAndTheDefaultFileOnly) {
    RuleStore& s = loaded("*d1\r\n", "#p\r\n");
    s.ClearShownList();
    s.RefrescarNumReglas();
    EXPECT_TRUE(s.toClose().empty());
    EXPECT_EQ(view.countCaption, "Total Rules: 0");
    EXPECT_EQ(dir.read("popsweep.lst"), "");
    EXPECT_EQ(dir.read("personal.lst"), "#p\r\n");
    EXPECT_EQ(s.repeated(), Lines{"*d1"});
}

TEST_F(RuleStoreTest, CountCaptionComesFromThePack) {
    ::mkdir(dir.file("language").c_str(), 0700);
    dir.write("language/English.ini", "[main]\r\n108=Reglas:\r\n");
    loaded("*a\r\n*b\r\n", "");
    EXPECT_EQ(view.countCaption, "Reglas: 2");
}

TEST_F(RuleStoreTest, MissingDefaultsAskToOpenTheWebSiteAndKeepPersonalRules) {
    dir.write("personal.lst", "#mine\r\n");
    for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        messages.shown.clear();
        messages.answers = {answer};
        webSiteOpened = 0;
        RuleStore& s = store();
        s.LoadRuleFiles();
        ASSERT_EQ(messages.shown.size(), 1u);
        const MessageRequest& box = messages.shown[0];
        EXPECT_EQ(box.text,
                  "PopSweep Zavere is trying to open 'popsweep.lst' or 'personal.lst' but one file "
                  "is not present. Without those files your Ad closing rules will be in blank and "
                  "no PopUp windows will be closed. You can download the default rules anyway."
                  "\r\n\r\nDo you want to download the lastest default rules?");
        EXPECT_EQ(box.icon, MessageIcon::Error);
        EXPECT_EQ(box.buttons, MessageButtons::YesNo);
        EXPECT_EQ(box.title, "PopSweep Zavere v.1.0.16 BETA");
        EXPECT_EQ(webSiteOpened, answer == MessageAnswer::Yes ? 1 : 0);
        // The user's own rules are there and stay safe on disk.
        EXPECT_EQ(s.toClose(), Lines{"mine\t#"});
        s.AddRule("*new", 1);
        EXPECT_EQ(dir.read("personal.lst"), "*new\r\n#mine\r\n");
        dir.write("personal.lst", "#mine\r\n");
    }
}

TEST_F(RuleStoreTest, MissingPersonalFileIsCreatedEmpty) {
    dir.write("popsweep.lst", "*a\r\n");
    store().LoadRuleFiles();
    EXPECT_EQ(dir.read("personal.lst"), "");
    EXPECT_EQ(view.countCaption, "Total Rules: 1");
    EXPECT_TRUE(messages.shown.empty());
}

// A store that only reads (popsweep-cli's): it shows the rules as the program
// would, takes a missing file for an empty list without asking anything, and
// no change of the list reaches the folder.
TEST_F(RuleStoreTest, ReadOnlyStoreNeverWritesOrAsks) {
    const struct {
        const char* name;
        const char* defaults;  // nullptr: no such file
        const char* personal;
        Lines shown;
    } cases[] = {
        {"both files", "*d1\r\n*d2\r\n", "#p1\r\n#p2\r\n", {"p2\t#", "p1\t#", "d1\t*", "d2\t*"}},
        {"no personal rules", "*d1\r\n", nullptr, {"d1\t*"}},
        {"no default rules", nullptr, "#p1\r\n", {"p1\t#"}},
        {"no rule file", nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        if (c.defaults) folder.write("popsweep.lst", c.defaults);
        if (c.personal) folder.write("personal.lst", c.personal);
        test::FakeMessageBoxes boxes;
        int asked = 0;
        RuleStore s(RuleStoreContext{folder.path(), "T", texts, boxes, [&] { ++asked; },
                                     FileOps::system(), true});
        s.LoadRuleFiles();
        EXPECT_EQ(s.toClose(), c.shown);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(asked, 0);

        s.AddRule("*new", 1);
        s.RemoveRuleAt(0);
        s.RemoveRuleAt(static_cast<int>(s.toClose().size()) - 1);
        s.SavePersonalRules();
        s.SaveDefaultRules(0);
        s.ClearShownList();
        EXPECT_EQ(folder.exists("popsweep.lst"), c.defaults != nullptr);
        EXPECT_EQ(folder.exists("personal.lst"), c.personal != nullptr);
        if (c.defaults) {
            EXPECT_EQ(folder.read("popsweep.lst"), c.defaults);
        }
        if (c.personal) {
            EXPECT_EQ(folder.read("personal.lst"), c.personal);
        }
        EXPECT_FALSE(folder.exists("personal.tmp"));
    }
}

TEST_F(RuleStoreTest, UnreadableFilesAreReportedAndNeverOverwritten) {
    // A link to a folder cannot be read as a file; a rewrite would replace the link.
    for (const char* name : {"popsweep.lst", "personal.lst"}) {
        SCOPED_TRACE(name);
        test::TempDir fresh;
        ::mkdir(fresh.file("elsewhere").c_str(), 0700);
        const std::string other = std::string(name) == "popsweep.lst" ? "personal.lst" : "popsweep.lst";
        fresh.write(other, std::string(name) == "popsweep.lst" ? "#mine\r\n" : "*d1\r\n");
        ASSERT_EQ(::symlink(fresh.file("elsewhere").c_str(), fresh.file(name).c_str()), 0);

        Settings st;
        TextLookup tx(fresh.path(), st);
        test::FakeMessageBoxes boxes;
        RuleStore s(RuleStoreContext{fresh.path(), "T", tx, boxes, nullptr});
        s.LoadRuleFiles();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text.rfind("PopSweep Zavere Error: ", 0), 0u) << boxes.shown[0].text;
        EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(boxes.shown[0].title, "T");

        // The rules of the other file were loaded.
        EXPECT_EQ(s.toClose().size(), 1u);
        s.AddRule("*added", 1);
        s.RemoveRuleAt(static_cast<int>(s.toClose().size()) - 1);
        s.ClearDefaultRuleFile();
        struct stat st_link {};
        ASSERT_EQ(::lstat(fresh.file(name).c_str(), &st_link), 0);
        EXPECT_TRUE(S_ISLNK(st_link.st_mode)) << "the unreadable file was replaced";
        EXPECT_FALSE(fresh.exists("personal.tmp"));
    }
}

TEST_F(RuleStoreTest, FailingSavesLeaveTheOldFileWhole) {
    const std::string before = "#a\r\n";
    const std::string after = "*new\r\n#a\r\n";
    // Walk the failure through every system call of the save until it completes.
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        dir.write("popsweep.lst", "*d\r\n");
        dir.write("personal.lst", before);
        test::FailingFileOps ops(failAt, ENOSPC);
        RuleStore& s = store(ops);
        s.LoadRuleFiles();
        s.AddRule("*new", 1);
        const std::string now = dir.read("personal.lst");
        EXPECT_TRUE(now == before || now == after) << now;
        if (now == before && dir.exists("personal.tmp")) {
            // A complete copy that could not be renamed waits to be put in place.
            EXPECT_EQ(dir.read("personal.tmp"), after);
            ::unlink(dir.file("personal.tmp").c_str());
        }
        if (!ops.failed()) {
            EXPECT_EQ(now, after);
            break;
        }
        ASSERT_LT(failAt, 100);
    }
}

}  // namespace
}  // namespace popsweep
