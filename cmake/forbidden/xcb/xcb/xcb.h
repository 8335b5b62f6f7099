// Stands in for <xcb/xcb.h> in every layer that may not use XCB:
// only its backend does; the rest reach the machine through src/ports.
#error "<xcb/xcb.h> is not for this layer: XCB belongs to src/platform/x11"
