// Loaded into the program with LD_PRELOAD, it sees every cube the program
// draws: the cube's frame turns the model-view matrix about X once, with the
// view's angle, so each glRotatef about (1, 0, 0) is one frame. For each it
// appends a line to the file named by LUMETTE_DRAW_LOG:
//
//   MICROSECONDS CONTEXT ANGLE
//
// the time on CLOCK_MONOTONIC (Python's time.monotonic() reads the same
// clock), the EGL context current at the call (one per view) and the angle
// in degrees. Lines are written whole with one write() each, as they come.
//
// The program calls glRotatef through its link to libOpenGL (GLVND), so the
// dynamic linker binds the call here first; the real one is the next in
// line.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*RotateFn)(float, float, float, float);
typedef void* (*CurrentContextFn)(void);

static RotateFn real_rotate;
static CurrentContextFn current_context;
static int log_fd = -2;  // not opened yet

static void open_log(void) {
  const char* path = getenv("LUMETTE_DRAW_LOG");
  log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  real_rotate = (RotateFn)dlsym(RTLD_NEXT, "glRotatef");
  current_context = (CurrentContextFn)dlsym(RTLD_DEFAULT, "eglGetCurrentContext");
}

void glRotatef(float angle, float x, float y, float z) {
  if (log_fd == -2) open_log();
  if (log_fd >= 0 && x == 1.0f && y == 0.0f && z == 0.0f) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int n =
        snprintf(line, sizeof line, "%lld %p %.3f\n", (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000,
                 current_context ? current_context() : NULL, (double)angle);
    if (n > 0 && n < (int)sizeof line && write(log_fd, line, (size_t)n) < 0) {
      // Nothing to be done: the test sees the frames missing.
    }
  }
  if (real_rotate) real_rotate(angle, x, y, z);
}
