#include "foundation/app/neighbour_services.h"

// Stand-in until the materials code provides the real tables.
int InitNoiseTables() { return 1; }
