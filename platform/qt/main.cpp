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
[[gnu::section(".preinit_array"), gnu::used]] void (*const open_them_first)(int, char**, char**) =
    standard_descriptors;

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!lumette::qt::start(argc, argv, why)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    return 1;
  }
  // Lumette takes no arguments: WinMain gets an empty command line.
  char no_arguments[] = "";
  const int result = WinMain(GetModuleHandleW(nullptr), nullptr, no_arguments, SW_SHOWDEFAULT);
  lumette::qt::stop();
  return result;
}
