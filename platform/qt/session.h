// Starting and stopping the Qt desktop backend. No Qt types here: main()
// and the tests use this.
#pragma once

#include <string>

namespace lumette::qt {

// Creates the QApplication (unless one exists) and installs the desktop
// backend. False, with a one-line reason, when no display can be opened;
// Qt is then left untouched. `argc` and `argv` must outlive the session.
bool start(int& argc, char** argv, std::string& why);

// Destroys every window still open, uninstalls the backend and ends Qt (if
// start() created it).
void stop();

bool running();

}  // namespace lumette::qt
