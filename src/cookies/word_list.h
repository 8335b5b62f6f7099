// The cookie word list and its file words.lst: one word a line, each ended
// by CR LF, stored exactly as typed (blanks and empty words included). A save
// writes words.tmp and puts it in place of words.lst.
#pragma once

#include <string>
#include <vector>

#include "base/file_io.h"

namespace popsweep {

class WordList {
public:
    WordList(std::string programFolder, FileOps& fileOps = FileOps::system());

    const std::vector<std::string>& words() const { return words_; }

    // Reads words.lst; a missing file is made empty. A file that exists but
    // cannot be read gives an empty list and is never written over from it.
    // Returns what went wrong, or "".
    std::string Load();
    // Writes `words` to words.tmp, puts it in place of words.lst and reads
    // the file back. Returns what went wrong, or "": then the list is what the
    // file holds, which may be the words from before this save.
    std::string Save(const std::vector<std::string>& words);

    std::string listPath() const;
    std::string tempPath() const;

private:
    std::string folder_;
    FileOps& fileOps_;
    std::vector<std::string> words_;
    bool writable_ = true;
};

}  // namespace popsweep
