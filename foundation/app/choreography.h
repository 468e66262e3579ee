// The open choreography: the record lives with the choreography engine.
#pragma once

#include "choreography/choreography.h"
