// The runtime's wide-string routines, the _s forms' capacity rule above all.
#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

// None of the test strings contains this character, so any change in the guard zone shows.
constexpr WCHAR kFill = u'#';

// A buffer with a guard zone after `capacity`, so a write past it shows.
struct Guarded {
  // The string holds capacity + 8 units. A start text as long as the capacity gets no NUL within
  // it, which is how a test makes an unterminated destination. A longer one would spill into the
  // guard zone and spoil guard_intact().
  explicit Guarded(const std::u16string& start, std::size_t capacity)
      : cap(capacity), data(capacity + 8, kFill) {
    start.copy(data.data(), start.size());
    if (start.size() < capacity) data[start.size()] = 0;  // else: unterminated on purpose
  }
  bool guard_intact() const {
    for (std::size_t i = cap; i < data.size(); ++i)
      if (data[i] != kFill) return false;
    return true;
  }
  // Stops at the first NUL. The string keeps a NUL of its own after its last unit, so this ends
  // even when the routine under test wrote none.
  std::u16string text() const { return std::u16string(data.data()); }
  std::size_t cap;
  std::u16string data;
};

struct CopyCase {
  const char* name;
  std::u16string dest_before;
  // Counted in UTF-16 units with room for the NUL: "abc" needs 4.
  std::size_t capacity;
  const WCHAR* src;
  errno_t result;
  std::u16string dest_after;
};

// A failed call does not leave the old text or a truncated one: the destination becomes empty.
// Concatenation measures the joined text, so "*." and "BMP" need 5 units and the NUL. Capacity 6
// takes them, while capacity 5 fails and loses the "*." as well.
TEST(WideStrings, CopyAndConcatenateKeepToTheCapacity) {
  const CopyCase copies[] = {
      {"fits", u"", 8, u"abc", 0, u"abc"},
      {"exact fit with the NUL", u"", 4, u"abc", 0, u"abc"},
      {"one short empties", u"zz", 3, u"abc", LUMETTE_ERANGE, u""},
      {"empty source", u"zz", 3, u"", 0, u""},
      {"null source empties", u"zz", 3, nullptr, LUMETTE_EINVAL, u""},
  };
  for (const auto& c : copies) {
    Guarded g(c.dest_before, c.capacity);
    EXPECT_EQ(wcscpy_s(g.data.data(), c.capacity, c.src), c.result) << "wcscpy_s: " << c.name;
    EXPECT_EQ(g.text(), c.dest_after) << "wcscpy_s: " << c.name;
    EXPECT_TRUE(g.guard_intact()) << "wcscpy_s wrote past the capacity: " << c.name;
  }

  const CopyCase cats[] = {
      {"appends", u"*.", 8, u"BMP", 0, u"*.BMP"},
      {"exact fit with the NUL", u"*.", 6, u"BMP", 0, u"*.BMP"},
      {"one short empties", u"*.", 5, u"BMP", LUMETTE_ERANGE, u""},
      {"to an empty string", u"", 4, u"abc", 0, u"abc"},
      {"nothing to add", u"abc", 4, u"", 0, u"abc"},
      {"null source empties", u"abc", 8, nullptr, LUMETTE_EINVAL, u""},
  };
  for (const auto& c : cats) {
    Guarded g(c.dest_before, c.capacity);
    EXPECT_EQ(wcscat_s(g.data.data(), c.capacity, c.src), c.result) << "wcscat_s: " << c.name;
    EXPECT_EQ(g.text(), c.dest_after) << "wcscat_s: " << c.name;
    EXPECT_TRUE(g.guard_intact()) << "wcscat_s wrote past the capacity: " << c.name;
  }
}

TEST(WideStrings, BadDestinationsAreRefused) {
  EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), LUMETTE_EINVAL);
  EXPECT_EQ(wcscat_s(nullptr, 4, u"a"), LUMETTE_EINVAL);
  WCHAR one[1] = {u'q'};
  EXPECT_EQ(wcscpy_s(one, 0, u"a"), LUMETTE_EINVAL);
  EXPECT_EQ(one[0], u'q') << "capacity 0 allows no write at all";
  // A destination with no NUL within its capacity cannot be appended to.
  Guarded g(u"abcd", 4);
  // No NUL is found in the four units, so the end of the old text is unknown. That is a bad
  // argument and not a lack of room, hence LUMETTE_EINVAL, but the first unit is still zeroed.
  EXPECT_EQ(wcscat_s(g.data.data(), 4, u"x"), LUMETTE_EINVAL);
  EXPECT_EQ(g.data[0], 0);
  EXPECT_TRUE(g.guard_intact());
}

TEST(WideStrings, LengthSearchAndCompare) {
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(wcslen(u"photo.bmp"), 9u);
  EXPECT_EQ(wcslen(u"\xDCFF\xD83D\xDE00"), 3u) << "code units, not code points";

  struct {
    const WCHAR* haystack;
    const WCHAR* needle;
    int at;  // -1: not found
  } searches[] = {
      {u"photo.bmp", u".bmp", 5}, {u"PHOTO.BMP", u".bmp", -1}, {u"a.bmp.txt", u".bmp", 1},
      {u"abc", u"", 0},           {u"", u".bmp", -1},          {u".bm", u".bmp", -1},
      {u"..bmp", u".bmp", 1},     {u"x.BMP", u".BMP", 1},
  };
  for (const auto& s : searches) {
    const WCHAR* found = wcsstr(s.haystack, s.needle);
    // Turns the returned pointer into an offset, with -1 for null. An empty needle is found at 0,
    // and case matters.
    const int at = found ? static_cast<int>(found - s.haystack) : -1;
    EXPECT_EQ(at, s.at) << "searching a needle of length " << wcslen(s.needle) << " in a haystack of length "
                        << wcslen(s.haystack);
  }
  // On a writable array the result is a writable pointer into that same array, not into a copy.
  WCHAR mutable_text[] = u"a.bmp";
  WCHAR* hit = wcsstr(mutable_text, u"bmp");
  ASSERT_EQ(hit, mutable_text + 2);

  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  EXPECT_GT(wcscmp(u"b", u"abc"), 0);
  // Read as a signed 16-bit number 0xFFFF would be -1 and sort before "a".
  EXPECT_GT(wcscmp(u"\xFFFF", u"a"), 0) << "units compare unsigned";
}

}  // namespace
