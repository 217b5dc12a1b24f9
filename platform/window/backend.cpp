// The backend registry: the installed backend, or the null one.
#include "window/backend.h"

#include "window/null_backend.h"

namespace lumette {
namespace {
Backend* g_backend = nullptr;
}  // namespace

Backend& backend() {
  return g_backend ? *g_backend : null_backend();
}

void set_backend(Backend* b) {
  g_backend = b;
}

}  // namespace lumette
