// Crash-safe file replacement and whole-file reads: injected failures at every
// step, a really full disk, and a folder the user may not write.
#include "base/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/failing_file_ops.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace popsweep {
namespace {

using test::ReadFile;
using test::RunWithoutRoot;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;

enum class Op { Open, Write, Fsync, Close, Rename, Unlink };

const char* OpName(Op op) {
    switch (op) {
        case Op::Open: return "open";
        case Op::Write: return "write";
        case Op::Fsync: return "fsync";
        case Op::Close: return "close";
        case Op::Rename: return "rename";
        case Op::Unlink: return "unlink";
    }
    return "?";
}

// Real system calls, except that the failAt-th call of failOp fails with failErrno
// (or, for a write with failErrno 0, takes nothing), and no write takes more than
// maxWrite bytes, so every write of a few kilobytes arrives in pieces.
class FailingOps : public FileOps {
public:
    FailingOps(Op failOp, int failAt, int failErrno)
        : failOp_(failOp), failAt_(failAt), failErrno_(failErrno) {}

    unsigned long maxWrite = 1000;
    bool injected = false;
    bool renamed = false;
    std::vector<std::string> trace;
    std::vector<std::string> openedPaths;
    std::vector<int> openFlags;

    int open(const char* path, int flags, int mode) override {
        trace.push_back("open");
        openedPaths.push_back(path);
        openFlags.push_back(flags);
        if (Inject(Op::Open)) return -1;
        return FileOps::open(path, flags, mode);
    }
    long write(int fd, const void* data, unsigned long size) override {
        trace.push_back("write");
        if (Inject(Op::Write)) return failErrno_ == 0 ? 0 : -1;
        return FileOps::write(fd, data, std::min(size, maxWrite));
    }
    int fsync(int fd) override {
        trace.push_back("fsync");
        return Inject(Op::Fsync) ? -1 : FileOps::fsync(fd);
    }
    int close(int fd) override {
        trace.push_back("close");
        // The descriptor is gone either way, as on Linux.
        const int result = FileOps::close(fd);
        return Inject(Op::Close) ? -1 : result;
    }
    int rename(const char* from, const char* to) override {
        trace.push_back("rename");
        if (Inject(Op::Rename)) return -1;
        const int result = FileOps::rename(from, to);
        renamed = renamed || result == 0;
        return result;
    }
    int unlink(const char* path) override {
        trace.push_back("unlink");
        return Inject(Op::Unlink) ? -1 : FileOps::unlink(path);
    }

private:
    bool Inject(Op op) {
        if (op != failOp_ || ++count_ != failAt_) return false;
        injected = true;
        errno = failErrno_;
        return true;
    }

    Op failOp_;
    int failAt_;
    int failErrno_;
    int count_ = 0;
};

std::vector<std::string> HiddenFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.') names.push_back(name);
    }
    return names;
}

std::string Pattern(char first, std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
    return text;
}

struct FailureCase {
    const char* name;
    Op op;
    int err;
    bool retried;  // the writer must ride over this failure and still succeed
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class WriteFailureSweep : public ::testing::TestWithParam<FailureCase> {};

// Moves the failure point forward one call at a time until the write gets through,
// and checks after every step that the file is wholly old or wholly new and that
// no temporary file is left beside it.
TEST_P(WriteFailureSweep, FileIsWhollyOldOrNewAfterEveryFailurePoint) {
    const FailureCase& c = GetParam();
    const std::string oldContent = Pattern('a', 3000);
    const std::string newContent = Pattern('A', 5500);
    int failurePoints = 0;
    for (int at = 1; at < 100; ++at) {
        SCOPED_TRACE(std::string(OpName(c.op)) + " call " + std::to_string(at));
        TempDir dir;
        const std::string path = dir.file("popsweep.ini");
        WriteFile(path, oldContent);
        FailingOps ops(c.op, at, c.err);
        std::string error;

        const bool ok = WriteFileAtomically(path, newContent, ops, &error);

        EXPECT_THAT(HiddenFiles(dir.path()), ::testing::IsEmpty());
        if (!ops.injected) {
            // The call count has passed the last call of that kind: a clean write.
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(ReadFile(path), newContent);
            break;
        }
        ++failurePoints;
        if (c.retried) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(ReadFile(path), newContent);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_THAT(error, HasSubstr(std::strerror(c.err == 0 ? ENOSPC : c.err)));
        EXPECT_EQ(ReadFile(path), ops.renamed ? newContent : oldContent);
    }
    EXPECT_GT(failurePoints, 0) << "the failure was never injected";
}

INSTANTIATE_TEST_SUITE_P(
    Injected, WriteFailureSweep,
    ::testing::Values(FailureCase{"OpenEacces", Op::Open, EACCES, false},
                      FailureCase{"WriteEnospc", Op::Write, ENOSPC, false},
                      FailureCase{"WriteTakesNothing", Op::Write, 0, false},
                      FailureCase{"WriteInterrupted", Op::Write, EINTR, true},
                      FailureCase{"FsyncEio", Op::Fsync, EIO, false},
                      FailureCase{"CloseEio", Op::Close, EIO, false},
                      FailureCase{"RenameExdev", Op::Rename, EXDEV, false},
                      FailureCase{"RenameEacces", Op::Rename, EACCES, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteFileAtomically, WritesAHiddenTempFileBesideTheTargetAndFlushesBeforeAndAfterRename) {
    TempDir dir;
    const std::string path = dir.file("personal.lst");
    FailingOps ops(Op::Unlink, 1000, 0);

    ASSERT_TRUE(WriteFileAtomically(path, "rule\r\n", ops));

    ASSERT_GE(ops.openedPaths.size(), 2u);
    const std::string temp = ops.openedPaths[0];
    EXPECT_EQ(temp.substr(0, temp.size() - 6), dir.path() + "/.personal.lst.popsweep-");
    EXPECT_EQ(ops.openFlags[0] & (O_CREAT | O_EXCL | O_CLOEXEC), O_CREAT | O_EXCL | O_CLOEXEC);
    EXPECT_EQ(ops.openedPaths[1], dir.path());
    EXPECT_TRUE(ops.openFlags[1] & O_DIRECTORY);
    const std::vector<std::string> expected = {"open",   "write", "fsync", "close",
                                               "rename", "open",  "fsync", "close"};
    EXPECT_EQ(ops.trace, expected);
    EXPECT_EQ(ReadFile(path), "rule\r\n");
}

TEST(WriteFileAtomically, CreatesAMissingFileAndKeepsTheModeOfAnExistingOne) {
    TempDir dir;
    const std::string fresh = dir.file("fresh.ini");
    ASSERT_TRUE(WriteFileAtomically(fresh, ""));
    EXPECT_EQ(ReadFile(fresh), "");

    const std::string kept = dir.file("kept.ini");
    WriteFile(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
    ASSERT_TRUE(WriteFileAtomically(kept, std::string("new\0bytes", 9)));
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(kept), std::string("new\0bytes", 9));
}

TEST(WriteFileAtomically, FailsWhenTheFolderIsMissing) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir.file("no/such/file.ini"), "x", FileOps::system(), &error));
    EXPECT_THAT(error, HasSubstr(std::strerror(ENOENT)));
}

// Unmounts on the way out, before the temporary folder under it is removed.
struct Mount {
    std::string target;
    ~Mount() { ::umount2(target.c_str(), MNT_DETACH); }
};

TEST(WriteFileAtomicallyOnDisk, FullDiskLeavesTheOldFileWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    const std::string small = dir.file("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mount of a 64 KiB tmpfs refused: " << std::strerror(errno);
    }
    Mount mounted{small};
    const std::string path = small + "/popsweep.lst";
    const std::string oldContent = Pattern('a', 16 * 1024);
    WriteFile(path, oldContent);

    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, Pattern('A', 256 * 1024), FileOps::system(), &error));
    EXPECT_THAT(error, HasSubstr(std::strerror(ENOSPC)));
    EXPECT_EQ(ReadFile(path), oldContent);
    EXPECT_THAT(HiddenFiles(small), ::testing::IsEmpty());

    // The failed attempt gave its space back: a write that fits still goes through.
    const std::string fits = Pattern('A', 24 * 1024);
    EXPECT_TRUE(WriteFileAtomically(path, fits, FileOps::system(), &error)) << error;
    EXPECT_EQ(ReadFile(path), fits);
}

TEST(WriteFileAtomicallyOnDisk, ReadOnlyFolderRefusesTheWriteForAnUnprivilegedUser) {
    TempDir dir;
    // nobody must be able to reach the folder and read the old file, or the test
    // would pass for the wrong reason.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("readonly");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/popsweep.ini";
    WriteFile(path, "[Options]\r\nLog=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    // Root writes through any permission bits, so the write is tried by nobody.
    const std::string failure = RunWithoutRoot([&]() -> std::string {
        if (ReadWholeFile(path).status != ReadResult::Status::Ok) {
            return "nobody cannot read the old file: the folder is not reachable";
        }
        std::string error;
        if (WriteFileAtomically(path, "[Options]\r\nLog=0\r\n", FileOps::system(), &error)) {
            return "the write into a read-only folder succeeded";
        }
        if (error.find(std::strerror(EACCES)) == std::string::npos) {
            return "the error does not say permission was denied: " + error;
        }
        return "";
    });

    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadFile(path), "[Options]\r\nLog=1\r\n");
    EXPECT_THAT(HiddenFiles(folder), ::testing::IsEmpty());
}

TEST(ReadWholeFile, ReportsContentMissingFilesAndErrors) {
    TempDir dir;
    const std::string binary("a\0b\r\n\xff", 6);
    dir.write("data", binary);
    dir.write("empty", "");

    const ReadResult data = ReadWholeFile(dir.file("data"));
    EXPECT_EQ(data.status, ReadResult::Status::Ok);
    EXPECT_EQ(data.data, binary);
    const ReadResult empty = ReadWholeFile(dir.file("empty"));
    EXPECT_EQ(empty.status, ReadResult::Status::Ok);
    EXPECT_EQ(empty.data, "");

    EXPECT_EQ(ReadWholeFile(dir.file("absent")).status, ReadResult::Status::Missing);
    // A path through a file is as missing as a path through a missing folder.
    EXPECT_EQ(ReadWholeFile(dir.file("data/inner")).status, ReadResult::Status::Missing);

    const ReadResult folder = ReadWholeFile(dir.path());
    EXPECT_EQ(folder.status, ReadResult::Status::Error);
    EXPECT_EQ(folder.error, std::strerror(EISDIR));

    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(dir.file("fifo")).status, ReadResult::Status::Error);
}

TEST(ReadWholeFile, UnreadableFileIsAnErrorForAnUnprivilegedUser) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.file("secret.ini");
    WriteFile(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);

    const std::string failure = RunWithoutRoot([&]() -> std::string {
        const ReadResult result = ReadWholeFile(path);
        if (result.status != ReadResult::Status::Error) {
            return "an unreadable file was not an error";
        }
        if (result.error != std::strerror(EACCES)) {
            return "the error does not say permission was denied: " + result.error;
        }
        return "";
    });
    EXPECT_EQ(failure, "");
}

TEST(ReplaceFile, PutsTheSourceInPlaceOrKeepsBoth) {
    TempDir dir;
    dir.write("personal.tmp", "new");
    dir.write("personal.lst", "old");
    EXPECT_TRUE(ReplaceFile(dir.file("personal.tmp"), dir.file("personal.lst")));
    EXPECT_EQ(dir.read("personal.lst"), "new");
    EXPECT_FALSE(dir.exists("personal.tmp"));

    // Rename fails: the destination was never removed and the source survives.
    dir.write("personal.tmp", "newer");
    test::FailingFileOps failRename(1, EXDEV);
    EXPECT_FALSE(ReplaceFile(dir.file("personal.tmp"), dir.file("personal.lst"), failRename));
    EXPECT_EQ(dir.read("personal.lst"), "new");
    EXPECT_EQ(dir.read("personal.tmp"), "newer");

    // No destination yet: the source simply takes the name.
    ::unlink(dir.file("personal.lst").c_str());
    EXPECT_TRUE(ReplaceFile(dir.file("personal.tmp"), dir.file("/personal.lst")));
    EXPECT_EQ(dir.read("personal.lst"), "newer");
}


// --- files the user set up: links and read-only files -------------------------------

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkText(const std::string& path) {
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string RealFolder(const std::string& path) {
    return std::filesystem::weakly_canonical(std::filesystem::path(path).parent_path()).string();
}

// A program folder and a folder elsewhere that the user's links lead to. Link texts
// may begin with "@", which stands for the test's own folder.
struct LinkedFolders {
    TempDir dir;
    LinkedFolders() {
        for (const char* folder : {"program", "elsewhere", "elsewhere/real"}) {
            std::filesystem::create_directories(dir.file(folder));
        }
    }
    void link(const std::string& name, std::string text) {
        if (!text.empty() && text.front() == '@') text = dir.path() + text.substr(1);
        std::filesystem::create_symlink(text, dir.file(name));
    }
    void old(const std::string& name, unsigned mode = 0640) {
        dir.write(name, "old");
        ::chmod(dir.file(name).c_str(), mode);
    }
    std::vector<std::string> hiddenFiles() const {
        std::vector<std::string> all;
        for (const char* folder : {"program", "elsewhere", "elsewhere/real"}) {
            for (const auto& name : HiddenFiles(dir.file(folder))) all.push_back(name);
        }
        return all;
    }
};

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> its text
    std::vector<std::string> oldFiles;                       // hold "old", mode 0640
    std::string lands;  // the file that holds the new content; empty: the write fails
    int err = 0;        // what a failing write reports
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

std::vector<LinkCase> LinkCases() {
    return {
        {"AbsoluteLink", {{"program/popsweep.ini", "@/elsewhere/popsweep.ini"}},
         {"elsewhere/popsweep.ini"}, "elsewhere/popsweep.ini"},
        {"RelativeLink", {{"program/popsweep.ini", "../elsewhere/settings.ini"}},
         {"elsewhere/settings.ini"}, "elsewhere/settings.ini"},
        {"ChainOfLinks",
         {{"program/popsweep.ini", "../elsewhere/link.ini"},
          {"elsewhere/link.ini", "real/popsweep.ini"}},
         {"elsewhere/real/popsweep.ini"}, "elsewhere/real/popsweep.ini"},
        // Writing through the link creates the file it names, as writing to it would.
        {"DanglingLinkIntoAnExistingFolder", {{"program/popsweep.ini", "../elsewhere/new.ini"}},
         {}, "elsewhere/new.ini"},
        // A missing folder may be a drive not mounted yet: nothing is made in its place.
        {"DanglingLinkIntoAMissingFolder", {{"program/popsweep.ini", "../gone/popsweep.ini"}},
         {}, "", ENOENT},
        {"LinkLoop", {{"program/popsweep.ini", "a.ini"}, {"program/a.ini", "popsweep.ini"}}, {},
         "", ELOOP},
    };
}

class WriteThroughLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WriteThroughLinks, WritesTheTargetAndLeavesEveryLinkALink) {
    const LinkCase& c = GetParam();
    LinkedFolders f;
    for (const auto& name : c.oldFiles) f.old(name);
    for (const auto& [name, text] : c.links) f.link(name, text);
    FailingOps ops(Op::Unlink, 1000, 0);  // real calls, recorded
    std::string error;

    const bool ok = WriteFileAtomically(f.dir.file("program/popsweep.ini"), "new", ops, &error);

    for (const auto& [name, text] : c.links) {
        EXPECT_TRUE(IsLink(f.dir.file(name))) << name << " is no longer a link";
        EXPECT_EQ(LinkText(f.dir.file(name)), text.front() == '@' ? f.dir.path() + text.substr(1)
                                                                  : text);
    }
    EXPECT_THAT(f.hiddenFiles(), ::testing::IsEmpty());
    for (const auto& name : c.oldFiles) {
        if (name == c.lands) continue;
        EXPECT_EQ(f.dir.read(name), "old") << name;
    }
    if (c.lands.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_THAT(error, HasSubstr(std::strerror(c.err)));
        EXPECT_FALSE(f.dir.exists("gone"));
        return;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(f.dir.read(c.lands), "new");
    // The temporary file went beside the target, so that the rename stays in one folder.
    ASSERT_FALSE(ops.openedPaths.empty());
    const std::string temp = ops.openedPaths[0];
    EXPECT_EQ(RealFolder(temp), RealFolder(f.dir.file(c.lands)));
    const std::string base = std::filesystem::path(c.lands).filename().string();
    EXPECT_EQ(std::filesystem::path(temp).filename().string().rfind("." + base + ".", 0), 0u)
        << temp;
    if (!c.oldFiles.empty()) {
        EXPECT_EQ(Mode(f.dir.file(c.lands)), 0640u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteThroughLinks, ::testing::ValuesIn(LinkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct LinkedDestinationCase {
    const char* name;
    std::string linkText;  // personal.lst -> this, "" for no link
    bool targetExists;     // the file the link names holds "old", mode 0600
    int renameErrno;       // the first rename fails with it; 0 for none
    bool ok;
};

void PrintTo(const LinkedDestinationCase& c, std::ostream* os) { *os << c.name; }

class ReplaceLinkedDestination : public ::testing::TestWithParam<LinkedDestinationCase> {};

// personal.tmp is put in the place of personal.lst; the user's link stays and the file
// it leads to takes the new rules, keeping its mode.
TEST_P(ReplaceLinkedDestination, PutsTheSourceInTheLinkedFile) {
    const LinkedDestinationCase& c = GetParam();
    for (bool viaReplaceFile : {true, false}) {
        SCOPED_TRACE(viaReplaceFile ? "ReplaceFile" : "RenameIntoPlace");
        LinkedFolders f;
        const std::string target =
            c.linkText.empty() ? "program/personal.lst" : "elsewhere/personal.lst";
        if (c.targetExists) f.old(target, 0600);
        if (!c.linkText.empty()) f.link("program/personal.lst", c.linkText);
        f.dir.write("program/personal.tmp", "new");
        ::chmod(f.dir.file("program/personal.tmp").c_str(), 0644);
        FailingOps ops(Op::Rename, c.renameErrno == 0 ? 1000 : 1, c.renameErrno);

        const std::string from = f.dir.file("program/personal.tmp");
        const std::string to = f.dir.file("program/personal.lst");
        const bool ok =
            viaReplaceFile ? ReplaceFile(from, to, ops) : RenameIntoPlace(from, to, ops);

        EXPECT_EQ(ok, c.ok);
        if (!c.linkText.empty()) {
            EXPECT_TRUE(IsLink(to)) << "personal.lst is no longer a link";
            EXPECT_EQ(LinkText(to), c.linkText);
        }
        EXPECT_THAT(f.hiddenFiles(), ::testing::IsEmpty());
        if (!c.ok) {
            EXPECT_EQ(f.dir.read("program/personal.tmp"), "new") << "the source is kept";
            if (c.targetExists) {
                EXPECT_EQ(f.dir.read(target), "old");
            }
            continue;
        }
        EXPECT_EQ(f.dir.read(target), "new");
        EXPECT_FALSE(f.dir.exists("program/personal.tmp"));
        if (c.targetExists) {
            EXPECT_EQ(Mode(f.dir.file(target)), 0600u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceLinkedDestination,
    ::testing::Values(
        LinkedDestinationCase{"PlainFileKeepsItsMode", "", true, 0, true},
        LinkedDestinationCase{"Link", "../elsewhere/personal.lst", true, 0, true},
        LinkedDestinationCase{"DanglingLink", "../elsewhere/personal.lst", false, 0, true},
        // The link leads to another file system, where no rename reaches.
        LinkedDestinationCase{"LinkToAnotherFileSystem", "../elsewhere/personal.lst", true, EXDEV,
                              true},
        LinkedDestinationCase{"LinkIntoAMissingFolder", "../gone/personal.lst", false, 0, false},
        LinkedDestinationCase{"FailingRename", "../elsewhere/personal.lst", true, EIO, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file without write permission is the user's way of saying "leave it alone": the
// program may not write it, though it could replace it through the folder.
TEST(FilesTheUserMayNotWrite, AreNotReplacedForAnUnprivilegedUser) {
    struct Case {
        unsigned mode;
        bool written;
    };
    const Case cases[] = {{0444, false}, {0400, false}, {0644, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir.file("program");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string ini = folder + "/popsweep.ini";
        const std::string lst = folder + "/personal.lst";
        const std::string tmp = folder + "/personal.tmp";
        WriteFile(ini, "old");
        WriteFile(lst, "old");
        WriteFile(tmp, "new");
        // The files and the folder belong to the user who runs the check, as they would.
        if (::geteuid() == 0) {
            for (const std::string& path : {folder, ini, lst, tmp}) {
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(::chmod(ini.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(lst.c_str(), c.mode), 0);

        const std::string seen = RunWithoutRoot([&]() -> std::string {
            std::string error;
            const bool wrote = WriteFileAtomically(ini, "new", FileOps::system(), &error);
            const bool replaced = ReplaceFile(tmp, lst);
            std::string out = std::string(wrote ? "written" : "refused: " + error) + "\n";
            return out + (replaced ? "replaced" : "refused");
        });

        if (c.written) {
            EXPECT_EQ(seen, "written\nreplaced");
            EXPECT_EQ(ReadFile(ini), "new");
            EXPECT_EQ(ReadFile(lst), "new");
        } else {
            EXPECT_EQ(seen, "refused: cannot write " + ini + ": " + std::strerror(EACCES) +
                                "\nrefused");
            EXPECT_EQ(ReadFile(ini), "old");
            EXPECT_EQ(ReadFile(lst), "old");
            EXPECT_EQ(ReadFile(tmp), "new") << "the source is kept for a later attempt";
            EXPECT_EQ(Mode(ini), c.mode);
        }
        EXPECT_THAT(HiddenFiles(folder), ::testing::IsEmpty());
    }
}

// --- left-over temporary files ------------------------------------------------------

// Writes whose rename and clean-up both fail, as if the program were stopped between
// writing the temporary file and putting it in place.
class StoppedBeforeRename : public FileOps {
public:
    int rename(const char*, const char*) override {
        errno = EIO;
        return -1;
    }
    int unlink(const char*) override {
        errno = EIO;
        return -1;
    }
};

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RemoveLeftoverTempFiles, RemovesTheWritersOwnLeftoversAndNothingElse) {
    LinkedFolders f;
    const std::string program = f.dir.file("program");
    const std::string elsewhere = f.dir.file("elsewhere");
    for (const char* name : {"popsweep.ini", "popsweep.lst", "personal.tmp", "notes.txt"}) {
        f.dir.write(std::string("program/") + name, "old");
    }
    f.old("elsewhere/personal.lst");
    f.link("program/personal.lst", "../elsewhere/personal.lst");

    // Left-overs the writer really makes: one beside each file, one beside a link's target.
    StoppedBeforeRename stopped;
    for (const char* name : {"popsweep.ini", "personal.tmp", "personal.lst"}) {
        EXPECT_FALSE(WriteFileAtomically(program + "/" + name, "new", stopped));
    }
    const std::vector<std::string> leftovers = HiddenFiles(program);
    ASSERT_EQ(leftovers.size(), 2u);
    ASSERT_EQ(HiddenFiles(elsewhere).size(), 1u);

    // Look-alikes, which are somebody else's.
    const std::vector<std::string> lookAlikes = {
        ".popsweep.ini.backup",            // the user's own backup
        ".popsweep.ini.Ab3xY9",            // six characters, but not the writer's mark
        ".popsweep.ini.popsweep-Ab3xY",    // five
        ".popsweep.ini.popsweep-Ab3xY9Z",  // seven
        ".popsweep.ini.popsweep-Ab3-Y9",   // not letters and digits
        ".popsweep.ini.popsweep-Ab3xY9.swp",
        "popsweep.ini.popsweep-Ab3xY9",    // not hidden
        ".notes.txt.popsweep-Ab3xY9",      // a file the program does not write
        "..popsweep.ini.popsweep-Ab3xY9",
    };
    for (const auto& name : lookAlikes) f.dir.write("program/" + name, "the user's");
    f.dir.write("elsewhere/.personal.lst.bak", "the user's");
    // The right name on something that is not a regular file.
    std::filesystem::create_directory(program + "/.popsweep.lst.popsweep-Folder");
    f.dir.write("program/kept.txt", "the user's");
    std::filesystem::create_symlink("kept.txt", program + "/.popsweep.lst.popsweep-Linked");

    std::vector<std::string> expected = Names(program);
    for (const auto& name : leftovers) std::erase(expected, name);
    const std::vector<std::string> expectedElsewhere = {".personal.lst.bak", "personal.lst",
                                                        "real"};

    const std::vector<std::string> removed = RemoveLeftoverTempFiles(
        program, {"popsweep.ini", "popsweep.lst", "personal.lst", "personal.tmp"});

    EXPECT_EQ(removed.size(), 3u);
    EXPECT_EQ(Names(program), expected);
    EXPECT_EQ(Names(elsewhere), expectedElsewhere);
    for (const auto& name : lookAlikes) EXPECT_EQ(f.dir.read("program/" + name), "the user's");
    EXPECT_EQ(f.dir.read("program/kept.txt"), "the user's");
    EXPECT_TRUE(IsLink(f.dir.file("program/personal.lst")));
    EXPECT_EQ(f.dir.read("elsewhere/personal.lst"), "old");

    // Nothing left to do, and a missing folder is no error.
    EXPECT_THAT(RemoveLeftoverTempFiles(program, {"popsweep.ini"}), ::testing::IsEmpty());
    EXPECT_THAT(RemoveLeftoverTempFiles(f.dir.file("gone"), {"popsweep.ini"}),
                ::testing::IsEmpty());
}

}  // namespace
}  // namespace popsweep
