// Which folder of src/ may include which: the layers' one-way table, and a
// reader of the #include lines of a source tree that lists every include
// outside it.
#pragma once

#include <string>
#include <vector>

namespace popsweep::test {

// The layer a file of src/ belongs to, from its path relative to src/:
// "base", "ports", "core" (rules, engine, app, dialogs, cookies, net), "ui",
// "platform/<backend>", or "composition" (main.cpp, cli/). Empty for a path
// that belongs to no layer.
std::string LayerOfSource(const std::string& relativePath);

// What an include names: a layer (as above) for a project header, or a
// library: "std" (the C++ and C libraries, POSIX), "qt", "xcb" (XCB and X11),
// "canberra", "sqlite", "test" (GoogleTest, Google Benchmark). Empty for a
// project header given without its folder.
std::string TargetOfInclude(const std::string& header, bool angled);

// Whether a file of layer `from` may include what names `to`.
bool IncludeAllowed(const std::string& from, const std::string& to);

struct LayerViolation {
    std::string file;  // relative to the scanned folder
    int line = 0;
    std::string include;  // as written, with its quotes or brackets
    std::string from;
    std::string to;
};

// Every include of every .h and .cpp file under `sourceRoot` that the table
// does not allow, and every file that belongs to no layer.
std::vector<LayerViolation> FindLayerViolations(const std::string& sourceRoot);

}  // namespace popsweep::test
