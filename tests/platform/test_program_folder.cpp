/*
 * Tests how the program folder is chosen and filled. An executable folder with a language
 * subfolder is used as a portable copy. Otherwise ResolveProgramFolder uses popsweep-zavere under
 * the data home, creating it and copying from the install folder each known file the user lacks.
 * ProgramFolderPath gives the same answer without making anything. Existing user files are never
 * overwritten, deleted ones are copied again, and unreadable or missing install data still leaves
 * an empty folder.
 */
#include "platform/desktop/program_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace popsweep {
namespace {

using test::RunWithoutRoot;
using test::TempDir;
namespace fs = std::filesystem;

// Every file under `folder`, by relative path, with its content.
std::map<std::string, std::string> Tree(const std::string& folder) {
    // Built with an error_code, so a missing folder gives an empty map instead of throwing. The
    // map is sorted, so comparisons ignore listing order.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file())
            files[fs::relative(it->path(), folder).string()] = test::ReadFile(it->path());
    }
    return files;
}

void Put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    test::WriteFile(path, content);
}

// The length is given explicitly so the embedded zero bytes are kept, which checks that copying is
// byte-exact.
const std::string kWave("RIFF\0\0\0\0WAVEfmt \x01\x02\xff", 19);

class ProgramFolderTest : public testing::Test {
protected:
    // notes.txt is in the language folder but is not an .ini file, and is expected never to be
    // copied. The executable folder has no language subfolder, so it is not portable by default.
    ProgramFolderTest() {
        Put(install() + "/popsweep.lst", "installed rules\n");
        Put(install() + "/Close.wav", kWave);
        Put(install() + "/browsers.lst", "installed browsers\n");
        Put(install() + "/language/English.ini", "[English]\n");
        Put(install() + "/language/Espanol.ini", "[Espanol]\n");
        Put(install() + "/language/notes.txt", "not a language pack\n");
        fs::create_directories(executable());
    }

    std::string install() const { return dir.file("usr/share/popsweep-zavere"); }
    std::string executable() const { return dir.file("usr/bin"); }
    std::string dataHome() const { return dir.file("home/.local/share"); }
    std::string programFolder() const { return dataHome() + "/popsweep-zavere"; }

    std::string resolve() const {
        return ResolveProgramFolder(executable(), install(), dataHome());
    }

    TempDir dir;
};

TEST_F(ProgramFolderTest, PortableCopyUsesTheExecutableFolder) {
    fs::create_directories(executable() + "/language");
    // The trailing separator is not in the answer.
    EXPECT_EQ(ResolveProgramFolder(executable() + "/", install(), dataHome()), executable());
    EXPECT_FALSE(fs::exists(programFolder())) << "a portable copy leaves the user's data alone";
}

TEST_F(ProgramFolderTest, FirstStartCreatesTheFolderAndCopiesTheInstalledData) {
    // A trailing separator in the data home changes nothing.
    EXPECT_EQ(ResolveProgramFolder(executable(), install(), dataHome() + "/"), programFolder());
    // Exactly these files: no temporary file is left behind, no other file is copied.
    EXPECT_EQ(Tree(programFolder()), (std::map<std::string, std::string>{
                                          {"popsweep.lst", "installed rules\n"},
                                          {"Close.wav", kWave},
                                          {"browsers.lst", "installed browsers\n"},
                                          {"language/English.ini", "[English]\n"},
                                          {"language/Espanol.ini", "[Espanol]\n"}}));
}

TEST_F(ProgramFolderTest, UserFilesAreNeverReplacedAndDeletedOnesComeBack) {
    // The user's own edits and an extra file are in place before the first resolve, so seeding has
    // to leave them alone.
    Put(programFolder() + "/popsweep.lst", "my own rules\n");
    Put(programFolder() + "/language/English.ini", "[English]\nmy edit\n");
    Put(programFolder() + "/personal.lst", "personal\n");
    ASSERT_EQ(resolve(), programFolder());

    auto expected = std::map<std::string, std::string>{
        {"popsweep.lst", "my own rules\n"},
        {"personal.lst", "personal\n"},
        {"Close.wav", kWave},
        {"browsers.lst", "installed browsers\n"},
        {"language/English.ini", "[English]\nmy edit\n"},
        {"language/Espanol.ini", "[Espanol]\n"}};
    EXPECT_EQ(Tree(programFolder()), expected);

    // A newer installation does not overwrite what the user has; a file the
    // user deleted is seeded again at the next start.
    Put(install() + "/Close.wav", "new sound");
    Put(install() + "/language/English.ini", "[English]\nnewer\n");
    fs::remove(programFolder() + "/popsweep.lst");
    ASSERT_EQ(resolve(), programFolder());
    expected["popsweep.lst"] = "installed rules\n";
    EXPECT_EQ(Tree(programFolder()), expected);
}

// A reader finds the same folder the program would, and nothing is made or
// filled on the way.
TEST_F(ProgramFolderTest, FindingTheFolderMakesNothing) {
    // ProgramFolderPath gives the data-home answer with nothing created, not even the home folder.
    EXPECT_EQ(ProgramFolderPath(executable(), dataHome() + "/"), programFolder());
    EXPECT_FALSE(fs::exists(dir.file("home")));

    fs::create_directories(executable() + "/language");
    EXPECT_EQ(ProgramFolderPath(executable() + "/", dataHome()), executable());
    EXPECT_EQ(resolve(), executable());
    EXPECT_EQ(Tree(executable()), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(fs::exists(dir.file("home")));
}

TEST_F(ProgramFolderTest, MissingInstalledFilesAreSkipped) {
    fs::remove(install() + "/Close.wav");
    fs::remove(install() + "/browsers.lst");
    fs::remove_all(install() + "/language");
    ASSERT_EQ(resolve(), programFolder());
    EXPECT_EQ(Tree(programFolder()),
              (std::map<std::string, std::string>{{"popsweep.lst", "installed rules\n"}}));
}

// Each installed item is replaced by the wrong kind of file, so no read can succeed and the folder
// is still made, empty. A missing install folder still creates the folder under any data home.
TEST_F(ProgramFolderTest, InstalledDataThatCannotBeReadStillGivesAFolder) {
    // Folders where files are expected and a file where the folder is: even
    // root cannot read those.
    fs::remove(install() + "/popsweep.lst");
    fs::create_directories(install() + "/popsweep.lst");
    fs::remove_all(install() + "/language");
    Put(install() + "/language", "not a folder");
    fs::remove(install() + "/Close.wav");
    Put(install() + "/Close.wav/inside", "x");
    fs::remove(install() + "/browsers.lst");
    ASSERT_EQ(resolve(), programFolder());
    EXPECT_TRUE(fs::is_directory(programFolder()));
    EXPECT_TRUE(Tree(programFolder()).empty());

    const std::string elsewhere = dir.file("elsewhere");
    EXPECT_EQ(ResolveProgramFolder(executable(), dir.file("no-such-install"), elsewhere),
              elsewhere + "/popsweep-zavere");
    EXPECT_TRUE(fs::is_directory(elsewhere + "/popsweep-zavere"));
}

// Every folder from dataHome up to the temporary root is opened wide so an ordinary user can
// create the folder there. The install folder's mode 0 makes it unreadable.
TEST_F(ProgramFolderTest, InstallFolderWithoutReadPermission) {
    // Root reads through permission bits, so the look happens as an ordinary user.
    fs::create_directories(dataHome());
    ::chmod(dir.path().c_str(), 0755);
    for (auto path = fs::path(dataHome()); path != fs::path(dir.path()); path = path.parent_path())
        ::chmod(path.c_str(), 0777);
    ::chmod(install().c_str(), 0);

    // The check runs inside the lambda, which returns an empty string on success or a description
    // of what went wrong.
    EXPECT_EQ(RunWithoutRoot([&]() -> std::string {
                  const std::string folder = resolve();
                  if (folder != programFolder()) return "resolved to " + folder;
                  return fs::is_directory(folder) ? "" : "the program folder was not created";
              }),
              "");
    EXPECT_TRUE(Tree(programFolder()).empty());
}

}  // namespace
}  // namespace popsweep
