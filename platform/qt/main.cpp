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
  // WinMain's command line: the arguments after the program's name (Qt has
  // taken its own options out of argv by now).
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  const int result = WinMain(GetModuleHandleW(nullptr), nullptr, command_line.data(), SW_SHOWDEFAULT);
  lumette::qt::stop();
  return result;
}
