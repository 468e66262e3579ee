/*
 * Defines the shared quick light with the values LoadSettings stores again.
 */
#include "foundation/app/neighbour_services.h"

QuickLight QuickRenderLight{0.0f, 0.7f, 0.7f, 0.7f};
