// Conformance with BMP Suite: every good file gives its reference picture,
// every questionable file gives its reference or is refused as the loader
// documents, every bad file is refused or decoded within bounds. Skipped
// where the suite is absent (a clone has no ../shared).
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "fixture.h"
#include "gdi/bitmap.h"
#include "runtime/filename.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using namespace bmptest;

namespace {

std::string suite_dir() {
  if (const char* env = std::getenv("BMPSUITE_DIR")) return env;
  return std::string(LUMETTE_SHARED_DIR) + "/bmpsuite";
}

bool have_suite() {
  return std::ifstream(suite_dir() + "/MANIFEST.tsv").good();
}

struct Entry {
  std::string file;       // "g/pal8.bmp"
  std::string reference;  // "reference/pal8.png" or "-"
};

std::vector<Entry> manifest(char folder) {
  std::ifstream in(suite_dir() + "/MANIFEST.tsv");
  std::vector<Entry> out;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry e;
    std::getline(fields, e.file, '\t');
    std::getline(fields, e.reference, '\t');
    if (!e.file.empty() && e.file[0] == folder) out.push_back(e);
  }
  return out;
}

HBITMAP load(const std::string& relative) {
  const std::u16string name = lumette::utf16_from_fs(suite_dir() + "/" + relative);
  return static_cast<HBITMAP>(
      LoadImageW(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

// The file streamed in bands of five rows: the picture a sink puts back
// together, or the reason it was refused (empty when it loads).
std::pair<Picture, std::string> streamed(const std::string& relative, int width) {
  Collect sink;
  const lumette::gdi::Streamed r =
      lumette::gdi::stream_bitmap_file(suite_dir() + "/" + relative, 5 * stored_stride(width), sink);
  if (r != lumette::gdi::Streamed::refused) {
    EXPECT_EQ(r, lumette::gdi::Streamed::whole);
    EXPECT_TRUE(sink.complete());
    return {sink.picture, ""};
  }
  EXPECT_EQ(sink.begins, 0);
  return {Picture{}, lumette::gdi::last_load_failure()};
}

struct Reference {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // top row first
};

Reference reference(const std::string& relative) {
  Reference r;
  int channels = 0;
  stbi_uc* data = stbi_load((suite_dir() + "/" + relative).c_str(), &r.width, &r.height, &channels, 4);
  if (data) {
    r.rgba.assign(data, data + static_cast<std::size_t>(r.width) * r.height * 4);
    stbi_image_free(data);
  }
  return r;
}

// Compares colour channels; `tolerance` allows for rounding of narrow
// channels; pixels the reference leaves fully transparent are undefined
// and skipped when `skip_transparent`.
void expect_matches(const std::string& file, const Picture& got, const Reference& ref, int tolerance,
                    bool skip_transparent) {
  ASSERT_FALSE(ref.rgba.empty()) << "reference of " << file << " did not decode";
  ASSERT_EQ(got.width, ref.width) << file;
  ASSERT_EQ(got.height, ref.height) << file;
  int wrong = 0;
  for (std::size_t i = 0; i < got.rgb.size(); ++i) {
    const std::uint8_t* want = &ref.rgba[4 * i];
    if (skip_transparent && want[3] == 0) continue;
    const int r = static_cast<int>(got.rgb[i] >> 16 & 0xff), g = static_cast<int>(got.rgb[i] >> 8 & 0xff),
              b = static_cast<int>(got.rgb[i] & 0xff);
    if (std::abs(r - want[0]) > tolerance || std::abs(g - want[1]) > tolerance ||
        std::abs(b - want[2]) > tolerance) {
      if (++wrong <= 3)
        ADD_FAILURE() << file << ": pixel (" << i % got.width << ", " << i / got.width << ") is " << r << ","
                      << g << "," << b << ", reference " << int{want[0]} << "," << int{want[1]} << ","
                      << int{want[2]};
    }
  }
  EXPECT_EQ(wrong, 0) << file << ": pixels that differ";
}

// Channels narrower or wider than 8 bits are scaled, and may round apart
// from the reference by one.
int tolerance_for(const std::string& file) {
  for (const char* scaled : {"rgb16", "rgba16", "111110", "7187", "1010102", "81284", "61754"})
    if (file.find(scaled) != std::string::npos) return 1;
  return 0;
}

}  // namespace

TEST_F(GdiTest, BmpSuiteGoodFilesMatchTheirReferences) {
  if (!have_suite()) GTEST_SKIP() << "no BMP Suite at " << suite_dir();
  const auto good = manifest('g');
  ASSERT_FALSE(good.empty());
  for (const Entry& e : good) {
    SCOPED_TRACE(e.file);
    HBITMAP b = load(e.file);
    ASSERT_NE(b, nullptr) << e.file << ": " << lumette::gdi::last_load_failure();
    const Picture got = read_back(b, dc_);
    expect_matches(e.file, got, reference(e.reference), tolerance_for(e.file), false);
    EXPECT_EQ(streamed(e.file, got.width), std::make_pair(got, std::string())) << "streamed";
    DeleteObject(b);
  }
}

// The loader's documented choice for each questionable file (see
// platform/gdi/bmp_decode.h for the reasons).
TEST_F(GdiTest, BmpSuiteQuestionableFilesMatchOrAreRefusedAsDocumented) {
  if (!have_suite()) GTEST_SKIP() << "no BMP Suite at " << suite_dir();
  const std::map<std::string, bool> refused = {
      {"q/pal1huffmsb.bmp", true},                              // OS/2 2.x header, Huffman
      {"q/pal2.bmp", true},                                     // 2 bits a pixel
      {"q/pal2color.bmp", true},    {"q/pal8os2v2.bmp", true},  // OS/2 2.x headers
      {"q/pal8os2v2-16.bmp", true}, {"q/pal8os2v2-sz.bmp", true},
      {"q/rgb24rle24.bmp", true},   {"q/rgb24jpeg.bmp", true},  // embedded pictures
      {"q/rgb24png.bmp", true},     {"q/rgb24prof.bmp", true},  // colour profiles
      {"q/rgb24prof2.bmp", true},   {"q/rgb24lprof.bmp", true},
      {"q/rgba32abf.bmp", true},  // BI_ALPHABITFIELDS
      {"q/rgba64.bmp", true},     // 64 bits a pixel
  };
  const auto questionable = manifest('q');
  ASSERT_FALSE(questionable.empty());
  for (const Entry& e : questionable) {
    SCOPED_TRACE(e.file);
    HBITMAP b = load(e.file);
    if (refused.count(e.file)) {
      EXPECT_EQ(b, nullptr) << e.file << " loads, but the loader documents it as refused";
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
      const std::string why = load_failure();
      EXPECT_EQ(streamed(e.file, 1).second, why) << "streamed";
      if (b) DeleteObject(b);
      continue;
    }
    ASSERT_NE(b, nullptr) << e.file << ": " << lumette::gdi::last_load_failure();
    // Pixels an RLE stream skips, and colours under full transparency, are
    // undefined: the references leave them transparent.
    const Picture got = read_back(b, dc_);
    expect_matches(e.file, got, reference(e.reference), tolerance_for(e.file), true);
    EXPECT_EQ(streamed(e.file, got.width), std::make_pair(got, std::string())) << "streamed";
    DeleteObject(b);
  }
}

TEST_F(GdiTest, BmpSuiteBadFilesAreRefusedOrDecodedWithinBounds) {
  if (!have_suite()) GTEST_SKIP() << "no BMP Suite at " << suite_dir();
  // The ones that break the format outright; the others (RLE that overruns,
  // indices beyond the palette, absurd densities, sizes in fields that are
  // not read) load within bounds.
  const std::vector<std::string> must_refuse = {
      "b/badbitcount.bmp", "b/badheadersize.bmp", "b/badpalettesize.bmp", "b/badplanes.bmp", "b/badwidth.bmp",
      "b/reallybig.bmp",   "b/rletopdown.bmp",    "b/shortfile.bmp",      "b/rgb16-880.bmp"};
  const auto bad = manifest('b');
  ASSERT_FALSE(bad.empty());
  for (const Entry& e : bad) {
    SCOPED_TRACE(e.file);
    HBITMAP b = load(e.file);
    const bool should_refuse = std::find(must_refuse.begin(), must_refuse.end(), e.file) != must_refuse.end();
    if (!b) {
      const std::string why = load_failure();
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(streamed(e.file, 1).second, why) << "streamed";
      continue;
    }
    EXPECT_FALSE(should_refuse) << e.file << " loads";
    const Picture p = read_back(b, dc_);
    EXPECT_EQ(streamed(e.file, p.width), std::make_pair(p, std::string())) << "streamed";
    EXPECT_LE(static_cast<std::uint64_t>(p.width) * p.height, lumette::bmp::kMaxPixels);
    DeleteObject(b);
  }
}
