// Whole-file reads and crash-safe whole-file replacement.
//
// Every file the program rewrites (settings, rule lists) goes through
// WriteFileAtomically: the new content is written to a temporary file in the
// same folder, every write is checked, the data is flushed to disk, the file is
// renamed over the old one and the folder is flushed. When any step fails the
// old file stays whole and the temporary file is removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace popsweep {

// The system calls the writer uses; tests replace single calls to inject
// failures (a full disk, a failing fsync or rename).
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual int open(const char* path, int flags, int mode);
    virtual long write(int fd, const void* data, unsigned long size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);

    // The plain system calls.
    static FileOps& system();
};

// Replaces the content of `path` with `content`. Returns false when any step
// fails, with the system's description of the failure in `error` when it is not
// null. A failure up to the rename leaves the old file as it was and no
// temporary file behind; after the rename only the flush of the folder can
// fail, and then the new content is in place but might not survive a crash.
// A replaced file keeps its permission bits.
//
// The files are the user's: when `path` is a symbolic link (or a chain of them,
// up to 40) the file at its end is replaced and every link stays a link; a link
// to a missing file creates that file when its folder exists and fails (ENOENT)
// when it does not. A file without write permission for this user is not
// replaced (EACCES), though its folder would allow it.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         FileOps& ops = FileOps::system(), std::string* error = nullptr);

// Renames `from` to `to` in one step (replacing `to`) and flushes the folder.
// The new `to` keeps the permission bits of the file it replaces. A link `to`
// stays a link: `from` takes the place of the file at its end, and when that is
// on another file system its content is written there as WriteFileAtomically
// does and `from` removed. A `to` without write permission is left alone.
// False when nothing was put in place; both files are then as they were.
bool RenameIntoPlace(const std::string& from, const std::string& to,
                     FileOps& ops = FileOps::system());

// Puts `source` in the place of `destination` as RenameIntoPlace does, with one
// atomic rename. When that fails both files stay as they were, so a leftover
// source can still be put in place later. Returns whether it succeeded.
bool ReplaceFile(const std::string& source, const std::string& destination,
                 FileOps& ops = FileOps::system());

// Removes from `folder` the temporary files that writes of the files named in
// `fileNames` left behind when the program was stopped in the middle of one (the
// writer's hidden "." + name + ".popsweep-" + six letters or digits). Nothing else
// is touched: not a file of another name, nor one of these names that is not a
// regular file. When one of the files is a link, the folder of the file at its end
// is cleaned for that file too, since the writer puts its temporary file there.
// Call it only while no write can be under way (the instance lock held). Returns
// the paths it removed.
std::vector<std::string> RemoveLeftoverTempFiles(const std::string& folder,
                                                 const std::vector<std::string>& fileNames,
                                                 FileOps& ops = FileOps::system());

// Appends `data` to the file at `path`, created (mode 0644 less the umask) when
// missing, in whole or not at all: when the disk fills part of the way, what was
// written is cut off again, so that the next append does not run into the remains.
// Returns whether all of `data` went in.
bool AppendWhole(const std::string& path, std::string_view data,
                 FileOps& ops = FileOps::system());

struct ReadResult {
    enum class Status { Ok, Missing, Error };
    Status status = Status::Missing;
    std::string data;   // the whole file when status is Ok
    std::string error;  // the system's description of the failure when status is Error
};

// Reads a whole regular file. A missing file is Missing; a folder, a file
// without read permission or a failing read is Error.
ReadResult ReadWholeFile(const std::string& path);

}  // namespace popsweep
