// What the core may include compiles with the core's flags: the probes that
// must fail, fail for their include alone.
#include <vector>

#include "app/scan_core.h"
#include "ports/window_system.h"
