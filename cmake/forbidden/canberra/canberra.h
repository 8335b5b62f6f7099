// Stands in for <canberra.h> in every layer that may not use libcanberra:
// only its backend does; the rest reach the machine through src/ports.
#error "<canberra.h> is not for this layer: libcanberra belongs to src/platform/desktop"
