// GLib's unrecoverable errors (here: no descriptor left for the wake-up
// pipe of a new main context, which every new Qt thread makes) end the
// process with one line and status 1, never with GLib's breakpoint trap.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "qt/session.h"
#include "runtime/descriptors.h"

namespace {

// Makes GLib main contexts with no descriptor left for their wake-up pipe.
void RunOutOfDescriptorsInGLib() {
  using NewContext = void* (*)();
  auto new_context = reinterpret_cast<NewContext>(dlsym(RTLD_DEFAULT, "g_main_context_new"));
  if (!new_context) std::_Exit(3);
  rlimit r{};
  getrlimit(RLIMIT_NOFILE, &r);
  r.rlim_cur = r.rlim_cur - lumette::free_descriptors();
  setrlimit(RLIMIT_NOFILE, &r);
  for (int i = 0; i < 8; ++i) new_context();
  std::_Exit(2);  // GLib did not fail
}

TEST(GLibErrors, EndWithOneLineAndStatusOne) {
  if (!dlsym(RTLD_DEFAULT, "g_main_context_new")) GTEST_SKIP() << "Qt runs without GLib here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        lumette::qt::end_on_glib_errors();
        RunOutOfDescriptorsInGLib();
      },
      ::testing::ExitedWithCode(1), "GLib: Creating pipes for GWakeup: Too many open files\n$");
}

}  // namespace
