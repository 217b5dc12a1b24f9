// File names: file-system bytes to UTF-16 and back, losing nothing.
#include "runtime/filename.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using lumette::fs_from_utf16;
using lumette::utf16_from_fs;

// Each row is checked in both directions. A byte that is not part of well-formed UTF-8 becomes the
// single unit 0xDC00 plus the byte, so 0xFF gives 0xDCFF and the two bytes of an overlong encoding
// give two units.
TEST(FileNames, BytesRoundTripThroughUtf16) {
  struct {
    const char* name;
    std::string bytes;
    std::u16string utf16;
  } cases[] = {
      {"ascii with space, # and %", "a b#c%d.bmp", u"a b#c%d.bmp"},
      {"two-byte UTF-8", "caf\xC3\xA9", u"caf\u00E9"},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"a lone 0xFF byte", "x\xFFy", u"x\xDCFFy"},
      {"a cut-off sequence at the end", "x\xC3", u"x\xDCC3"},
      {"an overlong encoding", "\xC0\x80", u"\xDCC0\xDC80"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"Latin-1 text", "\xE9t\xE9", u"\xDCE9t\xDCE9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_from_fs(c.bytes), c.utf16) << c.name;
    EXPECT_EQ(fs_from_utf16(c.utf16), c.bytes) << c.name;
    // c_str() selects the pointer overload, which has to find the end by the NUL; a null pointer
    // counts as an empty name.
    EXPECT_EQ(fs_from_utf16(utf16_from_fs(c.bytes).c_str()), c.bytes) << c.name << " (NUL-terminated form)";
  }
  EXPECT_EQ(fs_from_utf16(static_cast<const WCHAR*>(nullptr)), "");
}

TEST(FileNames, EveryByteValueSurvives) {
  std::string all;
  // Zero is left out because a file name cannot hold it. In ascending order no lead byte is
  // followed by a continuation byte, so the 128 bytes from 0x80 up are all escaped one by one.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(fs_from_utf16(utf16_from_fs(all)), all);
}

TEST(FileNames, ANameThatIsNotUtf8OpensTheSameFile) {
  char dir_template[] = "/tmp/lumette-names-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/a b#c%d\xFF.bmp";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("payload", f);
    std::fclose(f);
  }
  const std::u16string wide = utf16_from_fs(path);
  // Without this the test could pass on a file system name that had never needed an escape.
  EXPECT_NE(wide.find(u'\xDCFF'), std::u16string::npos);
  FILE* again = std::fopen(fs_from_utf16(wide.c_str()).c_str(), "rb");
  ASSERT_NE(again, nullptr) << "the UTF-16 name did not lead back to the file";
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, again), 7u);
  std::fclose(again);
  EXPECT_STREQ(buf, "payload");
  // The file goes first, since rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(dir_template);
}

// These conversions are for display and lose information: an escaped byte becomes U+FFFD, so their
// result cannot lead back to the file.
TEST(FileNames, PlainTextReplacesWhatItCannotShow) {
  EXPECT_EQ(lumette::utf8_from_utf16(u"a\xDCFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(lumette::utf16_from_utf8("a\xFF"), u"a\uFFFD");
  EXPECT_EQ(lumette::utf16_from_utf8("caf\xC3\xA9"), u"caf\u00E9");
}

}  // namespace
