#include "base/file_io.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "base/paths.h"

namespace popsweep {

int FileOps::open(const char* path, int flags, int mode) {
    return ::open(path, flags, static_cast<mode_t>(mode));
}

long FileOps::write(int fd, const void* data, unsigned long size) {
    return static_cast<long>(::write(fd, data, size));
}

int FileOps::fsync(int fd) { return ::fsync(fd); }

int FileOps::close(int fd) { return ::close(fd); }

int FileOps::rename(const char* from, const char* to) { return ::rename(from, to); }

int FileOps::unlink(const char* path) { return ::unlink(path); }

FileOps& FileOps::system() {
    static FileOps ops;
    return ops;
}

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
}

// The writer's temporary file for "name" is ".name.popsweep-" and six random letters
// or digits: hidden, beside the file, and marked as ours, so that a left-over can be
// told from a file of the user's with a similar name (".popsweep.ini.backup").
constexpr std::string_view kTempMark = ".popsweep-";
constexpr std::string_view kTempChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempRandomLength = 6;

std::string TempName(const std::string& base) {
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTempChars.size() - 1);
    std::string name = "." + base + std::string(kTempMark);
    for (std::size_t i = 0; i < kTempRandomLength; ++i) name += kTempChars[pick(engine)];
    return name;
}

bool IsTempNameFor(std::string_view entry, const std::string& base) {
    const std::string start = "." + base + std::string(kTempMark);
    if (entry.size() != start.size() + kTempRandomLength || !entry.starts_with(start)) {
        return false;
    }
    entry.remove_prefix(start.size());
    return entry.find_first_not_of(kTempChars) == std::string_view::npos;
}

// Flushes the folder entry of the renamed file. File systems that cannot flush
// a folder say EINVAL; the rename is then as durable as that file system allows.
bool SyncFolder(const std::string& folder, FileOps& ops, std::string* error) {
    const int fd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, "cannot open the folder", folder, errno);
        return false;
    }
    if (ops.fsync(fd) != 0 && errno != EINVAL) {
        const int err = errno;
        ops.close(fd);
        SetError(error, "cannot flush the folder", folder, err);
        return false;
    }
    if (ops.close(fd) != 0) {
        SetError(error, "cannot close the folder", folder, errno);
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The path up to and including its last "/", or "" for a bare name.
std::string PrefixOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The kernel's own limit on a chain of links; a longer chain is taken for a loop.
constexpr int kMaxLinks = 40;

// The file that writing `path` really changes. A user who made popsweep.ini or a rule
// file a link to a file elsewhere (kept with other settings, or shared) wants that file
// written and the link kept, so a chain of links is followed to its end. A link to a
// missing file ends at the file it names: writing creates it there, as writing through
// the link with any other program would. When that file's folder is missing too (a
// drive not mounted yet), the write fails there rather than making anything in its
// place. False, with the cause in `err`, for a chain that does not end or a link that
// cannot be read.
bool ResolveLinks(const std::string& path, std::string& file, int& err) {
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            // Missing, or not a link: this is the file. Any other trouble reaching it
            // shows in the write itself, with its own cause.
            file = current;
            return true;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(current.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(n) == target.size()) {
            target.resize(target.size() * 2);  // the link grew since lstat
        }
        if (n <= 0) {
            err = n < 0 ? errno : ENOENT;
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative link is relative to the folder that holds it.
        current = target.front() == '/' ? target : PrefixOf(current) + target;
    }
    err = ELOOP;
    return false;
}

// The reason a file the user has not given us write permission on is left alone,
// although the permissions of its folder would let us replace it; 0 when it may be
// written or does not exist. Permission bits do not bind the superuser, here as with
// every other program.
int WriteRefusal(const std::string& file) {
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    return errno == ENOENT ? 0 : errno;
}

}  // namespace

bool RenameIntoPlace(const std::string& from, const std::string& to, FileOps& ops) {
    std::string file;
    int err = 0;
    if (!ResolveLinks(to, file, err)) {
        errno = err;
        return false;
    }
    if (const int refusal = WriteRefusal(file)) {
        errno = refusal;
        return false;
    }
    // The new file takes the place of the old one with the old one's permissions, so
    // that a rule list the user keeps private stays private.
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::chmod(from.c_str(), old.st_mode & 07777);
    }
    if (ops.rename(from.c_str(), file.c_str()) == 0) {
        // The new name is in place; a folder that cannot be flushed only makes it
        // less certain to survive a crash.
        SyncFolder(FolderOf(file), ops, nullptr);
        return true;
    }
    if (errno != EXDEV || file == to) return false;

    // The link leads to another file system, where no rename reaches: the content is
    // written there as a whole instead, and the source goes once it is in place.
    const ReadResult source = ReadWholeFile(from);
    if (source.status != ReadResult::Status::Ok) return false;
    if (!WriteFileAtomically(file, source.data, ops)) return false;
    ops.unlink(from.c_str());
    return true;
}

bool ReplaceFile(const std::string& source, const std::string& destination, FileOps& ops) {
    // One rename replaces the destination, so there is never a moment without
    // either file; when it fails the source is kept for a later attempt.
    return RenameIntoPlace(NormalizePath(source), NormalizePath(destination), ops);
}

bool WriteFileAtomically(const std::string& path, std::string_view content, FileOps& ops,
                         std::string* error) {
    // Everything below works on the file the links lead to: the temporary file goes
    // beside it, so that the rename stays within its folder and replaces it, not the link.
    std::string file;
    int err = 0;
    if (!ResolveLinks(path, file, err)) {
        SetError(error, "cannot write", path, err);
        return false;
    }
    const std::string prefix = PrefixOf(file);
    const std::string base = file.substr(prefix.size());
    const std::string folder = FolderOf(file);
    if (base.empty()) {
        SetError(error, "cannot write", path, EISDIR);
        return false;
    }
    if (const int refusal = WriteRefusal(file)) {
        SetError(error, "cannot write", path, refusal);
        return false;
    }

    // The replacement keeps the permissions (and, when we may, the owner) of the file
    // it replaces, so that rewriting a setting does not widen or narrow who can read it.
    struct stat old {};
    const bool hadOld = ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = prefix + TempName(base);
        fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        SetError(error, "cannot create a temporary file beside", path, errno);
        return false;
    }

    auto fail = [&](const std::string& what, int err, bool closeFd) {
        if (closeFd) ops.close(fd);
        ops.unlink(temp.c_str());
        SetError(error, what, path, err);
        return false;
    };

    if (hadOld) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            return fail("cannot set the mode of", errno, true);
        }
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            // Only the superuser can give a file away; anyone else keeps their own copy.
            [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    }

    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const long n = ops.write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write", errno, true);
        }
        // A regular file that takes nothing is full in all but name.
        if (n == 0) return fail("cannot write", ENOSPC, true);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (ops.fsync(fd) != 0) return fail("cannot flush", errno, true);
    // Linux releases the descriptor even when close reports an error, so it is
    // not closed a second time; the error itself may be a late write failure.
    if (ops.close(fd) != 0) return fail("cannot close", errno, false);
    if (ops.rename(temp.c_str(), file.c_str()) != 0) return fail("cannot replace", errno, false);

    // The new content is in place from here on; a failure to flush the folder
    // means only that the replacement might not survive a crash.
    return SyncFolder(folder, ops, error);
}

std::vector<std::string> RemoveLeftoverTempFiles(const std::string& folder,
                                                 const std::vector<std::string>& fileNames,
                                                 FileOps& ops) {
    // Which names to look for in which folder: each file's own, and for a link the
    // name of the file at its end, in that file's folder.
    std::map<std::string, std::vector<std::string>> basesByFolder;
    for (const std::string& name : fileNames) {
        const std::string path = JoinPath(folder, name);
        basesByFolder[FolderOf(path)].push_back(path.substr(PrefixOf(path).size()));
        std::string file;
        int err = 0;
        if (ResolveLinks(path, file, err) && file != path) {
            basesByFolder[FolderOf(file)].push_back(file.substr(PrefixOf(file).size()));
        }
    }

    std::vector<std::string> removed;
    for (const auto& [where, bases] : basesByFolder) {
        DIR* dir = ::opendir(where.c_str());
        if (dir == nullptr) continue;
        std::vector<std::string> found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            for (const std::string& base : bases) {
                if (!base.empty() && IsTempNameFor(name, base)) found.emplace_back(name);
            }
        }
        ::closedir(dir);
        for (const std::string& name : found) {
            const std::string path = JoinPath(where, name);
            // Only a file the writer could have made: never a folder, nor a link (whose
            // target is somebody's file).
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (ops.unlink(path.c_str()) == 0) removed.push_back(path);
        }
    }
    return removed;
}

bool AppendWhole(const std::string& path, std::string_view data, FileOps& ops) {
    const int fd = ops.open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The length to cut back to. Without it a part could not be taken back, so
    // nothing is written.
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        ops.close(fd);
        return false;
    }
    // One write as a rule, so that the data lands whole even if something else appends
    // too; a write that takes part of it is followed by one for the rest.
    std::size_t written = 0;
    while (written < data.size()) {
        const long n = ops.write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written != 0 && written < data.size()) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, before.st_size);
    }
    return ops.close(fd) == 0 && written == data.size();
}

ReadResult ReadWholeFile(const std::string& path) {
    ReadResult result;
    // O_NONBLOCK keeps a FIFO from hanging the open; it changes nothing for a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            result.status = ReadResult::Status::Missing;
        } else {
            result.status = ReadResult::Status::Error;
            result.error = std::strerror(err);
        }
        return result;
    }
    auto failRead = [&](const char* description) {
        ::close(fd);
        result.status = ReadResult::Status::Error;
        result.error = description;
        return result;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failRead(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return failRead(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return failRead("not a regular file");
    std::string data;
    if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failRead(std::strerror(errno));
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.status = ReadResult::Status::Ok;
    result.data = std::move(data);
    return result;
}

}  // namespace popsweep
