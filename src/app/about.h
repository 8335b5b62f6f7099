// The text of the about box, built anew at each opening.
#pragma once

#include <string>

#include "base/runtime.h"

namespace popsweep {

// `killed` is the counter of closed windows at this moment.
std::string AboutText(const Version& version, const std::string& killed);

}  // namespace popsweep
