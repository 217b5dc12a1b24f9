// Starting and stopping the Qt desktop backend. No Qt types here: main()
// and the tests use this.
#pragma once

#include <string>

namespace lumette::qt {

// Creates the QApplication (unless one exists) and installs the desktop
// backend. False, with a one-line reason, when no display can be opened,
// the platform has no screen, or too few file descriptors are free for Qt
// to start; the caller then ends the process. `argc` and `argv` must
// outlive the session.
bool start(int& argc, char** argv, std::string& why);

// An error GLib cannot go on from (no descriptor left for a new thread's
// wake-up pipe, no memory) ends the process with one line on stderr and
// status 1 rather than with GLib's breakpoint trap. start() sets this up.
void end_on_glib_errors();

// Destroys every window still open, uninstalls the backend and ends Qt (if
// start() created it).
void stop();

bool running();

}  // namespace lumette::qt
