// The tests' way into the layer, from the library lumette_testing that only
// the test and benchmark programs link. The null backend runs the window
// core without a screen, on a clock the test moves by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/file_dialog.h"
#include "win32.h"
#include "window/null_backend.h"
#include "window/window_list.h"

namespace lumette::testing {

// Installs the null backend. With a manual clock, time only moves when the
// test advances it, or when GetMessageW would wait for a timer: it then
// jumps to the timer's deadline. Waiting with nothing due aborts the test.
void use_null_backend(bool manual_clock = true);
void advance_clock(std::int64_t ms);
std::int64_t clock_ms();
// The null backend's screen size (1280 x 800 to begin with), which the
// desktop window has from the next GetDesktopWindow on.
void set_screen_size(int width, int height);
// Destroys every window and object and clears the queue (between tests).
void reset_platform();

// Live objects, to check that nothing leaked.
std::size_t live_windows();
std::size_t live_menus();
std::size_t live_dcs();
std::size_t live_gl_contexts();
std::size_t live_bitmaps();
std::size_t live_drops();
// EGL contexts alive behind the rendering context handles.
std::size_t live_egl_contexts();
// Lets go of the EGL display; the next GL call opens it again and reads
// LUMETTE_GL anew. Call with no window or context alive.
void reopen_gl();
// What the last ChoosePixelFormat call asked for.
PIXELFORMATDESCRIPTOR last_pixel_format_request();

// Makes the next `count` HeapAlloc calls fail.
void fail_next_heap_allocs(int count);
// Blocks of the process heap that HeapAlloc gave out and HeapFree has not
// taken back (reset_platform leaves the count alone).
std::size_t live_heap_blocks();
// Calls of HeapAlloc and HeapFree on the process heap that passed
// HEAP_NO_SERIALIZE. The process heap is shared with threads the system
// starts (a GL driver's, a dialog's), so it must never be given the flag.
std::size_t unserialized_heap_calls();

// The open-file dialog of the null backend. GetOpenFileNameW hands the
// handler what it would show; the handler answers by calling `done`, at once
// or later (say from a timer procedure, to show that the loop runs while the
// dialog is open). With no handler installed the dialog cannot be shown and
// GetOpenFileNameW fails. Empty to remove.
using FileDialogHandler = NullBackend::FileDialogHandler;
void set_file_dialog_handler(FileDialogHandler handler);

// The MDI window list's "More Windows..." dialog of the null backend, in
// the same manner: the handler answers with the place chosen, or -1.
using WindowListHandler = NullBackend::WindowListHandler;
void set_window_list_handler(WindowListHandler handler);

}  // namespace lumette::testing
