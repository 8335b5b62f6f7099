// Runs a check as the unprivileged user nobody, for tests of what an ordinary user
// may not read or write (root goes through permission bits).
#pragma once

#include <functional>
#include <string>

namespace popsweep::test {

// Returns what `observe` reports, observed as the user nobody (uid/gid 65534). As root,
// `observe` runs in a forked child that first drops to nobody; otherwise it runs here.
// When the child cannot leave root, throws or dies, the answer is a message saying so,
// never empty, so a caller that takes "" for success or compares the text sees it.
std::string RunWithoutRoot(const std::function<std::string()>& observe);

}  // namespace popsweep::test
