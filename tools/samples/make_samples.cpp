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

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

std::vector<std::uint8_t> encode(const Picture& p, int bits) {
  std::vector<Rgb> palette;
  if (bits == 8)
    for (const Rgb& c : p.pixels) {
      bool known = false;
      for (const Rgb& e : palette) known = known || e == c;
      if (!known) palette.push_back(c);
    }
  const std::uint32_t stride = (static_cast<std::uint32_t>(p.width) * bits + 31) / 32 * 4;
  const std::uint32_t pixels_at = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
  const std::uint32_t image_size = stride * static_cast<std::uint32_t>(p.height);

  std::vector<std::uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, pixels_at + image_size);
  put32(b, 0);
  put32(b, pixels_at);
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(p.width));
  put32(b, static_cast<std::uint32_t>(p.height));  // positive: bottom row first
  put16(b, 1);
  put16(b, static_cast<std::uint32_t>(bits));
  put32(b, 0);  // BI_RGB
  put32(b, image_size);
  put32(b, 2835);  // 72 dpi
  put32(b, 2835);
  put32(b, static_cast<std::uint32_t>(palette.size()));
  put32(b, 0);
  for (const Rgb& c : palette) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  for (int y = p.height - 1; y >= 0; --y) {
    const std::size_t row_start = b.size();
    for (int x = 0; x < p.width; ++x) {
      const Rgb& c = p.at(x, y);
      if (bits == 8) {
        std::uint8_t index = 0;
        while (!(palette[index] == c)) ++index;
        b.push_back(index);
      } else {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
      }
    }
    b.resize(row_start + stride, 0);
  }
  return b;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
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
      if (!write_file(path, encode(picture, bits))) {
        std::perror(path.c_str());
        return 1;
      }
    }
  return 0;
}
