// The "More Windows..." dialog, run in the core's modal loop
// (window/modal.h) until it closes: every other window keeps its timers and
// paints meanwhile, and a quit message ends it as cancelled and is posted
// again for the outer loop.
#include "window/window_list.h"

#include "window/backend.h"
#include "window/modal.h"

namespace lumette {
namespace {

struct ListWait : ModalWait {
  int chosen = -1;
};

}  // namespace

int choose_window(const WindowListRequest& request) {
  auto wait = std::make_shared<ListWait>();
  const bool shown = backend().begin_window_list(request, [wait](int chosen) {
    if (wait->answer()) wait->chosen = chosen;
  });
  if (!shown) return -1;
  if (!wait->run(request.owner, *request.close)) return -1;
  return wait->chosen;
}

}  // namespace lumette
