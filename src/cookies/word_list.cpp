/*
 * Keeps the word list in step with words.lst in the program folder. Load fills the list from the
 * file or creates an empty file. Save goes through words.tmp and then reloads the list from
 * words.lst, so the words held in memory are whatever a read of the file returned. The writable_
 * flag that Load sets decides whether Save may touch the file at all.
 */
#include "cookies/word_list.h"

#include "base/paths.h"
#include "rules/rule_lines.h"

namespace popsweep {

WordList::WordList(std::string programFolder, FileOps& fileOps)
    : folder_(std::move(programFolder)), fileOps_(fileOps) {}

std::string WordList::listPath() const { return JoinPath(folder_, "words.lst"); }
std::string WordList::tempPath() const { return JoinPath(folder_, "words.tmp"); }

std::string WordList::Load() {
    // Cleared first so that an Error read leaves an empty list rather than the words from an
    // earlier load.
    words_.clear();
    const ReadResult read = ReadWholeFile(listPath());
    switch (read.status) {
        case ReadResult::Status::Ok:
            writable_ = true;
            words_ = SplitRuleLines(read.data);
            return {};
        case ReadResult::Status::Missing: {
            // A failed creation is reported but still leaves the list writable, so a later Save
            // tries to write the file again.
            writable_ = true;
            std::string error;
            if (!WriteFileAtomically(listPath(), "", fileOps_, &error)) {
                return "words.lst could not be made: " + error;
            }
            return {};
        }
        case ReadResult::Status::Error:
            writable_ = false;
            return "words.lst could not be read (" + read.error +
                   "); it is left as it is, and changes to the word list are not saved.";
    }
    return {};
}

std::string WordList::Save(const std::vector<std::string>& words) {
    if (!writable_) {
        return "The word list was not saved: words.lst could not be read, and is left as it is.";
    }
    std::string problem;
    std::string error;
    // Only a words.tmp written whole is put in place.
    if (!WriteFileAtomically(tempPath(), JoinRuleLines(words), fileOps_, &error)) {
        problem =
            "The word list could not be saved: words.tmp could not be written (" + error + ").";
    } else if (!ReplaceFile(tempPath(), listPath(), fileOps_)) {
        problem =
            "The word list could not be saved: words.tmp could not be put in place of words.lst.";
    }
    // Read back even when the write failed, so the list shows what words.lst really holds; a
    // failed read leaves the list empty.
    words_.clear();
    const ReadResult read = ReadWholeFile(listPath());
    if (read.status == ReadResult::Status::Ok) {
        words_ = SplitRuleLines(read.data);
    } else if (problem.empty()) {
        problem = "The word list was saved, but words.lst could not be read back" +
                  (read.error.empty() ? std::string(".") : " (" + read.error + ").");
    }
    return problem;
}

}  // namespace popsweep
