// The program's entry: starts the desktop backend, runs the application's
// WinMain and returns its result.
#include <cerrno>
#include <cstdio>
#include <string>

#include "qt/session.h"
#include "runtime/descriptors.h"
#include "win32.h"

namespace {

// Before any library's initialisation, let alone main(): a program started
// with a standard descriptor closed gets it back on /dev/null before
// anything can open a file or a connection on its number.
void standard_descriptors(int, char**, char**) {
  lumette::open_standard_descriptors();
}
using InitFunction = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] const InitFunction open_them_first = standard_descriptors;

}  // namespace

int main(int argc, char** argv) {
  // Lumette takes no arguments and ignores what it is given. Qt would take
  // its own options from the command line ("-platform offscreen" running the
  // program where nobody sees it, "-display", "-style", "-reverse"): it gets
  // the program's name alone. The environment (QT_QPA_PLATFORM and the like)
  // still chooses, as for any Qt program.
  char fallback_name[] = "lumette";
  char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
  int qt_argc = 1;
  std::string why;
  if (!lumette::qt::start(qt_argc, qt_argv, why)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    return 1;
  }
  // WinMain gets an empty command line.
  char no_arguments[] = "";
  const int result = WinMain(GetModuleHandleW(nullptr), nullptr, no_arguments, SW_SHOWDEFAULT);
  lumette::qt::stop();
  return result;
}
