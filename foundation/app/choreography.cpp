// The open choreography and its re-timing are the choreography engine's
// (choreography/choreography.cpp).
#include "foundation/app/choreography.h"
