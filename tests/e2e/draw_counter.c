// Loaded into the program with LD_PRELOAD, it sees every cube the program
// draws and every new viewport it sets: a cube's frame turns the model-view
// matrix about X once, with the view's angle, so each glRotatef about
// (1, 0, 0) is one frame; a view sets its viewport when its size changes.
// It appends a line for each to the file named by LUMETTE_DRAW_LOG:
//
//   MICROSECONDS CONTEXT turn ANGLE
//   MICROSECONDS CONTEXT viewport WIDTHxHEIGHT
//
// the time on CLOCK_MONOTONIC (Python's time.monotonic() reads the same
// clock), the EGL context current at the call (one per view), the angle in
// degrees, the viewport's size. Lines are written whole with one write()
// each, as they come.
//
// The program calls these through its link to libOpenGL (GLVND), so the
// dynamic linker binds the calls here first; the real ones are the next in
// line.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*RotateFn)(float, float, float, float);
typedef void (*ViewportFn)(int, int, int, int);
typedef void* (*CurrentContextFn)(void);

static RotateFn real_rotate;
static ViewportFn real_viewport;
static CurrentContextFn current_context;
static int log_fd = -2;  // not opened yet

static void begin(void) {
  if (log_fd != -2) return;
  const char* path = getenv("LUMETTE_DRAW_LOG");
  log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  real_rotate = (RotateFn)dlsym(RTLD_NEXT, "glRotatef");
  real_viewport = (ViewportFn)dlsym(RTLD_NEXT, "glViewport");
  current_context = (CurrentContextFn)dlsym(RTLD_DEFAULT, "eglGetCurrentContext");
}

static void note(const char* format, ...) {
  if (log_fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[128];
  int n = snprintf(line, sizeof line, "%lld %p ", (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000,
                   current_context ? current_context() : NULL);
  va_list args;
  va_start(args, format);
  if (n > 0 && n < (int)sizeof line) n += vsnprintf(line + n, sizeof line - (size_t)n, format, args);
  va_end(args);
  if (n > 0 && n < (int)sizeof line && write(log_fd, line, (size_t)n) < 0) {
    // Nothing to be done: the test sees the lines missing.
  }
}

void glRotatef(float angle, float x, float y, float z) {
  begin();
  if (x == 1.0f && y == 0.0f && z == 0.0f) note("turn %.3f\n", (double)angle);
  if (real_rotate) real_rotate(angle, x, y, z);
}

void glViewport(int x, int y, int width, int height) {
  begin();
  note("viewport %dx%d\n", width, height);
  if (real_viewport) real_viewport(x, y, width, height);
}
