// bmpdump, the command that shows why a bitmap does not load: a picture
// comes out as P6, top row first; a refused file gives exit code 1 and one
// line on stderr.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fixture.h"

using namespace bmptest;

namespace {

// bmpdump is built beside this test program.
std::string bmpdump_path() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<std::size_t>(n));
  return dir.substr(0, dir.rfind('/')) + "/bmpdump";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

Outcome run(const std::string& tool, const std::string& file) {
  const std::string base = ::testing::TempDir() + "lumette-bmpdump-" + std::to_string(::getpid());
  const std::string command = "'" + tool + "' '" + file + "' > '" + base + ".out' 2> '" + base + ".err'";
  const int status = std::system(command.c_str());
  Outcome r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(base + ".out");
  r.err = slurp(base + ".err");
  ::unlink((base + ".out").c_str());
  ::unlink((base + ".err").c_str());
  return r;
}

void save(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(Bmpdump, WritesThePictureTopRowFirstOrSaysWhyNot) {
  const std::string tool = bmpdump_path();
  if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "bmpdump is not built at " << tool;
  const std::string dir = ::testing::TempDir() + "lumette-bmpdump-" + std::to_string(::getpid());

  BmpLayout s;  // 2 x 2, 8 bits: bottom row red, green; top row blue, white
  s.width = 2;
  s.height = 2;
  s.bits = 8;
  s.palette = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
  s.rows = {{0, 1}, {2, 3}};
  save(dir + "-good.bmp", write(s));
  const Outcome good = run(tool, dir + "-good.bmp");
  EXPECT_EQ(good.exit_code, 0) << good.err;
  EXPECT_EQ(good.out, std::string("P6\n2 2\n255\n") + std::string("\x00\x00\xff\xff\xff\xff", 6) +
                          std::string("\xff\x00\x00\x00\xff\x00", 6));
  EXPECT_EQ(good.err, "");

  Bytes bad = write(s);
  bad[28] = 2;  // 2 bits a pixel
  save(dir + "-bad.bmp", bad);
  for (const std::string& file : {dir + "-bad.bmp", dir + "-missing.bmp"}) {
    SCOPED_TRACE(file);
    const Outcome r = run(tool, file);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  EXPECT_NE(run(tool, dir + "-bad.bmp").err.find("2 bits a pixel"), std::string::npos);
  ::unlink((dir + "-good.bmp").c_str());
  ::unlink((dir + "-bad.bmp").c_str());
}
