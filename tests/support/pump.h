// Dispatches every message that is ready now, and says how many there were:
// the tests' way to let posted work happen without waiting for more.
#pragma once

#include "win32.h"

namespace test_support {

inline int pump_ready() {
  MSG m;
  int n = 0;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&m);
    ++n;
  }
  return n;
}

}  // namespace test_support
