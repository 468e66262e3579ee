/*
 * Material records allocate from pool A; a null result becomes std::bad_alloc.
 */
#include "materials/pool_record.h"

#include "foundation/util/memory_pool.h"

void* PoolARecord::operator new(std::size_t size) {
    if (void* p = PoolAlloc2(size)) return p;
    throw std::bad_alloc();
}

void PoolARecord::operator delete(void* p) { PoolFree2(p); }
