/*
 * Creates and removes the per-test folder, and reads and writes whole files in binary mode,
 * throwing std::runtime_error when a file cannot be opened or written. The folder's name comes
 * from mkdtemp, and its removal ignores errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace popsweep::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp fills in the six X's in place and
    // creates the folder.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/popsweep-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make everything writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    WriteFile(file(name), content);
}

std::string TempDir::read(const std::string& name) const { return ReadFile(file(name)); }

bool TempDir::exists(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::exists(file(name), ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file throws, while an empty file gives an empty string.
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
    // Checked again after the write, so a failed write throws rather than leaving a short file
    // unnoticed.
    if (!out) throw std::runtime_error("write failed: " + path);
}

}  // namespace popsweep::test
