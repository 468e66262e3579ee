// The scope that sets the base directory for one read or write lives with the stored paths.
#pragma once

#include "foundation/util/stored_path.h"
