// peak_run COMMAND [ARG...]: runs COMMAND and prints, on its own stderr,
// one line "exit WALL_S CPU_S PEAK_KIB" for it: its exit status (or 128 +
// the signal that ended it), wall seconds from start to exit, user + system
// seconds and its peak resident size. COMMAND's own output goes where this
// program's does.
//
// The peak is why it exists. The kernel carries a process's peak resident
// size across exec: a program started straight from a bigger one (the
// Python of tools/bench.py) reports at least that one's size. Started from
// this small process, COMMAND's figure is its own, above a floor of a
// little more than a MiB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_run COMMAND [ARG...]\n");
    return 2;
  }
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("peak_run: fork");
    return 2;
  }
  if (child == 0) {
    ::execvp(argv[1], argv + 1);
    std::perror("peak_run: exec");
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t got;
  while ((got = ::wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  if (got != child) {
    std::perror("peak_run: wait");
    return 2;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double wall = static_cast<double>(end.tv_sec - start.tv_sec) +
                      static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::fprintf(stderr, "%d %.6f %.6f %ld\n", code, wall, cpu, usage.ru_maxrss);
  return code;
}
