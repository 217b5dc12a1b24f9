// The process heap's own state, for the rest of the layer and the tests'
// library: the blocks still out, and allocations made to fail on purpose.
#pragma once

#include <cstddef>

namespace lumette::heap {

// Blocks HeapAlloc gave out that HeapFree has not taken back.
std::size_t live_blocks();
// Makes the next `count` HeapAlloc calls fail.
void fail_next_allocs(int count);
// Calls of HeapAlloc and HeapFree that passed HEAP_NO_SERIALIZE.
std::size_t unserialized_calls();
// No allocation is made to fail any more (the count of live blocks stays).
void reset();

}  // namespace lumette::heap
