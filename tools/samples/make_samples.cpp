// make_samples: writes the sample pictures that the tour, the end-to-end
// tests and a curious user put on a cube.
//
//   make_samples DIR
//
// arrow-24bit.bmp, arrow-8bit.bmp    128 x 128: four coloured quadrants (red
//                                    top left, green top right, blue bottom
//                                    left, yellow bottom right), a white arrow
//                                    pointing up and a black letter F, so a
//                                    picture turned or mirrored shows at once
// checker-24bit.bmp, checker-8bit.bmp 64 x 64: magenta and cyan squares of 8,
//                                    a second picture to tell two views apart
//
// The 24-bit files are plain bottom-up BI_RGB rows; the 8-bit ones carry a
// palette of only the colours they use.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bmp_writer/bmp_writer.h"

namespace {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};
constexpr Rgb kMagenta{255, 0, 255}, kCyan{0, 255, 255};

// A picture held top row first, as one looks at it.
struct Picture {
  int width, height;
  std::vector<Rgb> pixels;
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture arrow_picture() {
  const int n = 128;
  Picture p{n, n, std::vector<Rgb>(static_cast<std::size_t>(n) * n)};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool left = x < n / 2, top = y < n / 2;
      p.at(x, y) = top ? (left ? kRed : kGreen) : (left ? kBlue : kYellow);
    }
  // The arrow, in the upper half: a head from y 8 to 36, a shaft to y 60.
  for (int y = 8; y < 36; ++y) {
    const int half = (y - 8) * 22 / 28;
    for (int x = 64 - half - 1; x <= 64 + half; ++x) p.at(x, y) = kWhite;
  }
  for (int y = 36; y < 60; ++y)
    for (int x = 56; x < 72; ++x) p.at(x, y) = kWhite;
  // The letter F, in the lower half: a stem and two bars to its right.
  auto fill = [&](int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) p.at(x, y) = c;
  };
  fill(48, 72, 58, 120, kBlack);  // stem
  fill(58, 72, 84, 81, kBlack);   // top bar
  fill(58, 92, 78, 100, kBlack);  // middle bar
  return p;
}

Picture checker_picture() {
  const int n = 64;
  Picture p{n, n, std::vector<Rgb>(static_cast<std::size_t>(n) * n)};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) p.at(x, y) = ((x / 8 + y / 8) % 2) ? kCyan : kMagenta;
  return p;
}

std::vector<std::uint8_t> encode(const Picture& p, int bits) {
  std::vector<std::uint32_t> colours;
  for (const Rgb& c : p.pixels) colours.push_back(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
  return bmp_writer::picture(p.width, p.height, colours, bits);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    Picture picture;
  } pictures[] = {{"arrow", arrow_picture()}, {"checker", checker_picture()}};
  for (const auto& [name, picture] : pictures)
    for (int bits : {24, 8}) {
      const std::string path = dir + "/" + name + "-" + std::to_string(bits) + "bit.bmp";
      if (!bmp_writer::save(path, encode(picture, bits))) {
        std::perror(path.c_str());
        return 1;
      }
    }
  return 0;
}
