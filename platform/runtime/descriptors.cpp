// Counting free file descriptors, opening the standard ones (descriptors.h).
#include "runtime/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace lumette {

std::size_t free_descriptors() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::size_t>::max();
  const auto limit = static_cast<std::size_t>(r.rlim_cur);
  // Only numbers below the limit count: a descriptor inherited above it
  // takes no room from new ones.
  std::size_t used = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      if (end == e->d_name || *end || fd == own) continue;
      if (fd >= 0 && static_cast<std::size_t>(fd) < limit) ++used;
    }
    closedir(dir);
  } else {
    // No /proc, or not even one descriptor left to read it with: ask each
    // number in turn.
    const std::size_t last = std::min<std::size_t>(limit, 1u << 16);
    for (std::size_t fd = 0; fd < last; ++fd)
      if (fcntl(static_cast<int>(fd), F_GETFD) != -1) ++used;
    used += limit - last;  // beyond what was asked, taken as used
  }
  return limit > used ? limit - used : 0;
}

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, the ones below it being open.
    int opened = open("/dev/null", O_RDWR);
    // Without /dev/null (a bare container), a directory holds the number
    // as well: reads and writes on it fail, and nothing goes astray.
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);
    close(opened);
  }
}

}  // namespace lumette
