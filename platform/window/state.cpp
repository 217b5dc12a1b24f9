// The one accessor of the core's state.
#include "window/state.h"

namespace lumette {

CoreState& state() {
  static CoreState s;
  return s;
}

}  // namespace lumette
