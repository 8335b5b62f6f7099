// Whether a browser runs on a profile: its cookies may then not be deleted
// (Firefox holds its database locked; Chromium keeps the cookies in memory
// and writes them back later).
#pragma once

#include <string>

namespace popsweep {

// Another process holds a lock on <profile>/.parentlock.
bool FirefoxProfileInUse(const std::string& profileFolder);

// <userData>/SingletonLock is a link to "<host>-<pid>" naming this machine
// and a process that lives. A link left by a browser that ended does not count.
bool ChromiumUserDataInUse(const std::string& userDataFolder);

}  // namespace popsweep
