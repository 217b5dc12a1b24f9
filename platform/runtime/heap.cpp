// HeapAlloc and friends on the C heap. Tests can make allocations fail to
// exercise the callers' out-of-memory paths, and count the blocks still out.
#include "runtime/heap.h"

#include <cstdlib>
#include <cstring>

#include "win32.h"

namespace {
// A distinct non-null value for GetProcessHeap; nothing is behind it.
char g_process_heap_tag;
// Blocks handed out and not yet freed; for leak checks in tests.
std::size_t g_live_blocks = 0;
// HeapAlloc calls still to fail.
int g_failures_pending = 0;
// Calls that asked for no serialisation; for tests.
std::size_t g_unserialized_calls = 0;
}  // namespace

HANDLE GetProcessHeap() {
  return &g_process_heap_tag;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != &g_process_heap_tag) return nullptr;
  if (flags & HEAP_NO_SERIALIZE) ++g_unserialized_calls;
  if (g_failures_pending > 0) {
    --g_failures_pending;
    return nullptr;
  }
  void* block =
      (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (block) ++g_live_blocks;
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  if (heap != &g_process_heap_tag) return FALSE;
  if (flags & HEAP_NO_SERIALIZE) ++g_unserialized_calls;
  if (block) --g_live_blocks;
  std::free(block);
  return TRUE;
}

std::size_t lumette::heap::live_blocks() {
  return g_live_blocks;
}

void lumette::heap::fail_next_allocs(int count) {
  g_failures_pending = count;
}

std::size_t lumette::heap::unserialized_calls() {
  return g_unserialized_calls;
}

void lumette::heap::reset() {
  g_failures_pending = 0;
}
