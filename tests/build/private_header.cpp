// An application file that reaches into the platform layer: it must not
// compile (the test build.private_header builds it and expects the
// compiler to say it cannot find the header).
#include "shell/win32api.h"
#include "window/state.h"

int UsesTheCoreState() {
  return static_cast<int>(lumette::state().timers.size());
}
