// HeapAlloc and friends on the C heap. Tests can make allocations fail to
// exercise the callers' out-of-memory paths.
#include <cstdlib>
#include <cstring>

#include "testing.h"
#include "win32.h"
#include "window/state.h"

namespace {
// A distinct non-null value for GetProcessHeap; nothing is behind it.
char g_process_heap_tag;
}  // namespace

HANDLE GetProcessHeap() {
  return &g_process_heap_tag;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != &g_process_heap_tag) return nullptr;
  int& failures_pending = lumette::state().heap_failures_pending;
  if (failures_pending > 0) {
    --failures_pending;
    return nullptr;
  }
  void* block =
      (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  if (heap != &g_process_heap_tag) return FALSE;
  std::free(block);
  return TRUE;
}

void lumette::testing::fail_next_heap_allocs(int count) {
  lumette::state().heap_failures_pending = count;
}
