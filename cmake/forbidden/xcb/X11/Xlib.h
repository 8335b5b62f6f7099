// Stands in for <X11/Xlib.h> in every layer that may not use X11:
// only its backend does; the rest reach the machine through src/ports.
#error "<X11/Xlib.h> is not for this layer: X11 belongs to src/platform/x11"
