// The program's entry: starts the desktop backend, runs the application's
// WinMain and returns its result.
#include <cerrno>
#include <cstdio>
#include <string>

#include "qt/session.h"
#include "win32.h"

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
