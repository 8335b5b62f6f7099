// A fresh folder for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace popsweep::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;  // whole file; throws when missing
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// Reads a whole file; throws std::runtime_error when it cannot.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace popsweep::test
