#pragma once

#include <cstddef>

// Guarded blocks: a checking mode of the pools for code that runs only under Windows (the
// native tests have AddressSanitizer). With KX_GUARDED_BLOCKS set in the environment, every
// pool block gets pages of its own that end at an inaccessible page, and a freed block's
// pages become inaccessible and are never handed out again. A read or write past a block's
// end or after its free then faults at the instruction that made it; the fault is written
// to standard error with where the block was freed, and the process ends with code 3.
// Outside Windows, or without the variable, the mode is off and these are never called.

// Whether the mode is on (read once from the environment).
bool GuardedBlocksOn();
// Bytes a guarded block of size bytes holds (what the pools count for it).
inline std::size_t GuardedSizeFor(std::size_t size) { return size ? (size + 15) & ~std::size_t(15) : 16; }
// A zeroed block of size bytes for the given pool, aligned to 16; null when the guarded
// area is used up, too many guarded blocks are live, or the system says no (the caller then
// serves the block as usual).
void* GuardedAlloc(const void* pool, std::size_t size);
// Whether p lies in the guarded area (so GuardedFree is the one to take it).
bool IsGuarded(const void* p);
// Frees a block of that pool and gives the bytes it held; 0 when p is no live block of
// that pool (freed twice, or another pool's), which is written to standard error.
std::size_t GuardedFree(const void* pool, void* p);
// Frees every live block of that pool; gives the bytes they held.
std::size_t GuardedFreeAll(const void* pool);
