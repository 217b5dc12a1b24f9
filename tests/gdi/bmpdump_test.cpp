// bmpdump, the command that shows why a bitmap does not load: a picture
// comes out as P6, top row first, into a file or a pipe; on a terminal one
// line says what the file holds and that it loads; a refused file gives
// exit code 1 and one line on stderr.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Runs the tool with its stdout on a terminal (a pseudo-terminal's far
// end), its stderr into a file.
Outcome run_on_terminal(const std::string& tool, const std::vector<std::string>& args) {
  Outcome r;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
  const std::string slave = ::ptsname(master);
  const std::string err = ::testing::TempDir() + "lumette-bmpdump-tty-" + std::to_string(::getpid()) + ".err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || e < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // What the tool wrote waits in the terminal; with the far end closed a
  // read past it fails instead of blocking.
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    r.out.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  r.err = slurp(err);
  ::unlink(err.c_str());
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

// Pictures of more rows than go into one of the bands bmpdump writes at a
// time (a quarter of a MiB of rows), whose height is no multiple of a band:
// every row comes out once, in its place, whatever the file's order and
// encoding.
TEST(Bmpdump, PicturesOfManyBandsComeOutWhole) {
  const std::string tool = bmpdump_path();
  if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "bmpdump is not built at " << tool;
  const std::string path =
      ::testing::TempDir() + "lumette-bmpdump-bands-" + std::to_string(::getpid()) + ".bmp";
  struct Case {
    const char* name;
    int width, height, bits;  // height < 0: top-down
    bool rle;
  } cases[] = {
      {"24-bit bottom-up, padded rows", 301, 997, 24, false},
      {"8-bit top-down", 1203, -401, 8, false},
      {"RLE8", 700, 1001, 8, true},
  };
  // Picture row y from the top, pixel x: red y, green x, blue both.
  auto colour = [](int x, int y) {
    return static_cast<std::uint32_t>((y & 0xff) << 16 | (x & 0xff) << 8 | ((x + y) & 0xff));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int h = c.height < 0 ? -c.height : c.height;
    BmpLayout s;
    s.width = c.width;
    s.height = c.height;
    s.bits = c.bits;
    s.pad_byte = 0xee;
    // 8 bits: palette entry i is colour(i, 0); pixel (x, y) takes entry x + y.
    if (c.bits == 8)
      for (int i = 0; i < 256; ++i) s.palette.push_back(colour(i, 0));
    for (int r = 0; r < h; ++r) {
      const int y = c.height < 0 ? r : h - 1 - r;  // file row r is picture row y from the top
      for (int x = 0; x < c.width; ++x) {
        if (c.rle) {
          s.data.insert(s.data.end(), {1, static_cast<std::uint8_t>(x + y)});
          continue;
        }
        if (x == 0) s.rows.emplace_back();
        if (c.bits == 8) {
          s.rows.back().push_back(static_cast<std::uint8_t>(x + y));
        } else {
          const Bytes p = bgr({colour(x, y)});
          s.rows.back().insert(s.rows.back().end(), p.begin(), p.end());
        }
      }
      if (c.rle) s.data.insert(s.data.end(), {0, 0});
    }
    if (c.rle) s.compression = BI_RLE8;
    save(path, write(s));
    std::string want = "P6\n" + std::to_string(c.width) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::uint32_t v = c.bits == 8 ? colour((x + y) & 0xff, 0) : colour(x, y);
        want += {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
      }
    const Outcome r = run(tool, path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.size(), want.size());
    EXPECT_TRUE(r.out == want) << "the picture differs from byte "
                               << std::distance(
                                      r.out.begin(),
                                      std::mismatch(r.out.begin(), r.out.end(), want.begin()).first);
  }
  ::unlink(path.c_str());
}

TEST(Bmpdump, OnATerminalSaysInOneLineWhatTheFileHoldsAndWritesNoPicture) {
  const std::string tool = bmpdump_path();
  if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "bmpdump is not built at " << tool;
  const std::string dir = ::testing::TempDir() + "lumette-bmpdump-tty-" + std::to_string(::getpid());
  BmpLayout s;
  s.width = 3;
  s.height = 2;
  s.bits = 8;
  s.palette = {0xff0000, 0x00ff00};
  s.rows = {{0, 1, 0}, {1, 0, 1}};
  save(dir + "-good.bmp", write(s));
  Bytes bad = write(s);
  bad[28] = 2;  // 2 bits a pixel
  save(dir + "-bad.bmp", bad);
  save(dir + "-text.bmp", Bytes(64, 'x'));

  struct Case {
    const char* file;
    int exit_code;
    std::string out, err;  // the terminal's line (its newline as CR LF), stderr
  } cases[] = {
      {"-good.bmp", 0, "-good.bmp: 3 x 2, 8 bits a pixel, BI_RGB: loads\r\n", ""},
      {"-bad.bmp", 1, "",
       "-bad.bmp: 3 x 2, 2 bits a pixel, BI_RGB: refused: 2 bits a pixel are not supported\n"},
      {"-text.bmp", 1, "", "-text.bmp: not a bitmap file (no \"BM\" signature)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome r = run_on_terminal(tool, {dir + c.file});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out.empty() ? "" : dir + c.out);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "bmpdump: " + dir + c.err);
  }
  // Top-down rows are said so.
  Bytes top_down = write(s);
  top_down[22] = 0xfe, top_down[23] = top_down[24] = top_down[25] = 0xff;  // height -2
  save(dir + "-top.bmp", top_down);
  EXPECT_EQ(run_on_terminal(tool, {dir + "-top.bmp"}).out,
            dir + "-top.bmp: 3 x 2 top-down, 8 bits a pixel, BI_RGB: loads\r\n");
  for (const char* f : {"-good.bmp", "-bad.bmp", "-text.bmp", "-top.bmp"}) ::unlink((dir + f).c_str());
  // An empty name is no file, as the loader says it.
  const Outcome empty = run_on_terminal(tool, {""});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "bmpdump: : the file name is empty\n");
}

TEST(Bmpdump, HelpGoesToStdoutAndAWrongCommandLineFails) {
  const std::string tool = bmpdump_path();
  if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "bmpdump is not built at " << tool;
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const Outcome help = run_on_terminal(tool, {flag});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: bmpdump FILE", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.bmp", "b.bmp"}}) {
    const Outcome wrong = run_on_terminal(tool, args);
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err.rfind("usage: bmpdump FILE", 0), 0u) << wrong.err;
  }
}
