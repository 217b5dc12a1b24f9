// What bench_views and its plain Qt peer share: the picture they put on
// their cubes and the memory figures they print. Plain C++: the peer sees
// nothing of Lumette.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/bmp_writer/bmp_writer.h"

namespace bench {

// A size x size 24-bit bitmap file of colour bands and a checker.
inline bool WritePicture(const std::string& path, int size) {
  bmp_writer::Layout bmp;
  bmp.width = bmp.height = size;
  bmp.image_size = 0;
  for (int y = 0; y < size; ++y) {  // bottom row first
    bmp_writer::Bytes row;
    for (int x = 0; x < size; ++x)
      row.insert(row.end(), {static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 4),
                             static_cast<unsigned char>(((x / 8 + y / 8) & 1) ? 255 : 0)});
    bmp.rows.push_back(std::move(row));
  }
  return bmp_writer::save(path, bmp_writer::write(bmp));
}

struct Memory {
  long long rss = 0;   // VmRSS, bytes
  long long anon = 0;  // RssAnon, bytes
  // The part of RssAnon that lies in mappings of files: pages of shared
  // libraries written to when they were loaded (relocations), the GL
  // driver's among them once the first context is made.
  long long anon_in_files = 0;
  // The C heap: bytes in blocks in use (mapped ones included), and bytes
  // free but kept.
  long long heap_used = 0, heap_free = 0;
};

inline Memory ReadMemory() {
  Memory m;
  const struct mallinfo2 heap = mallinfo2();
  m.heap_used = static_cast<long long>(heap.uordblks) + static_cast<long long>(heap.hblkhd);
  m.heap_free = static_cast<long long>(heap.fordblks);
  {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) m.rss = std::atoll(line.c_str() + 6) * 1024;
      if (line.rfind("RssAnon:", 0) == 0) m.anon = std::atoll(line.c_str() + 8) * 1024;
    }
  }
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool file = false;
  while (std::getline(in, line)) {
    if (line.rfind("Anonymous:", 0) == 0) {
      if (file) m.anon_in_files += std::atoll(line.c_str() + 10) * 1024;
    } else if (!line.empty() && std::strchr("0123456789abcdef", line[0]) && line.find('-') < 17) {
      // A mapping's header: "start-end perms offset dev inode path".
      const std::size_t slash = line.find(" /");
      file = slash != std::string::npos;
    }
  }
  return m;
}

inline std::string MemoryJson(const Memory& before, const Memory& open, const Memory& after) {
  char out[768];
  std::snprintf(
      out, sizeof out,
      "\"rss_before\": %lld, \"anon_before\": %lld, \"anon_files_before\": %lld, \"heap_used_before\": %lld, "
      "\"heap_free_before\": %lld, \"rss_open\": %lld, \"anon_open\": %lld, \"rss_after\": %lld, "
      "\"anon_after\": %lld, \"anon_files_after\": %lld, \"heap_used_after\": %lld, \"heap_free_after\": "
      "%lld",
      before.rss, before.anon, before.anon_in_files, before.heap_used, before.heap_free, open.rss, open.anon,
      after.rss, after.anon, after.anon_in_files, after.heap_used, after.heap_free);
  return out;
}

}  // namespace bench
