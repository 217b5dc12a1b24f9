// Bitmap textures: the loader read back with glGetTexImage, the name test,
// drops on views and on the frame, and File, Load Bitmap through the
// dialog.
#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <iterator>

#include "app/app_support.h"
#include "shellapi/drop.h"

using namespace app_test;
namespace lt = lumette::testing;

namespace {

// A picture with a different colour at every pixel.
std::vector<std::uint32_t> Gradient(int width, int height) {
  std::vector<std::uint32_t> px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      px.push_back(static_cast<std::uint32_t>((x * 50 + 5) << 16 | (y * 60 + 10) << 8 | (x * 7 + y * 31)));
  return px;
}

class TextureTest : public AppTest {
 protected:
  std::string Bmp(const std::string& name, int width, int height, const std::vector<std::uint32_t>& px,
                  int bits = 24) {
    std::string path = dir / name;
    WriteBmp(path, width, height, px, bits);
    return path;
  }
  void Drop(HWND target, const std::vector<std::string>& paths) {
    ASSERT_TRUE(lumette::post_drop(target, paths, POINT{5, 5}, {}));
    Pump();
  }
  TempDir dir;
};

struct LoadCase {
  const char* name;
  int width, height, bits;
};

TEST_F(TextureTest, LoaderUploadsTheRowsBottomFirstWhateverTheDepth) {
  HWND view = OpenView();
  for (const LoadCase c : {LoadCase{"5x2, 24-bit", 5, 2, 24}, LoadCase{"4x4, 24-bit", 4, 4, 24},
                           LoadCase{"4x4, 8-bit palette", 4, 4, 8}, LoadCase{"4x4, 32-bit", 4, 4, 32},
                           LoadCase{"5x2, 8-bit palette", 5, 2, 8}, LoadCase{"3x3, 32-bit", 3, 3, 32}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> px = Gradient(c.width, c.height);
    const std::string path = Bmp("p.bmp", c.width, c.height, px, c.bits);
    const std::size_t dcs = lt::live_dcs(), bitmaps = lt::live_bitmaps(), blocks = lt::live_heap_blocks();
    {
      // The loader sets the unpack alignment its rows need itself: a caller
      // may have left the context at 1, which would skew rows 5 pixels wide.
      InViewContext in(view);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    const UINT texture = LoadBitmapTexture(Wide(path).c_str(), view, Record(view));
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(lt::live_dcs(), dcs);
    EXPECT_EQ(lt::live_bitmaps(), bitmaps);
    EXPECT_EQ(lt::live_heap_blocks(), blocks) << "the pixel buffer outlived the load";
    const Texels t = ReadTexture(view, texture);
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.height, c.height);
    EXPECT_EQ(t.rgb, BottomFirst(c.width, c.height, px));
    InViewContext in(view);
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    // Three components: the picture has no alpha of its own.
    GLint alpha = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    EXPECT_EQ(alpha, 0);
    glDeleteTextures(1, &texture);
  }
}

struct SizeCase {
  LONG width, height;
  bool fits;
  SIZE_T bytes;
};

TEST(BitmapBufferSizeTest, RowsRaisedToFourPixelsFourBytesEachWithoutOverflow) {
  for (const SizeCase c :
       {SizeCase{5, 2, true, 64}, SizeCase{4, 4, true, 64}, SizeCase{1, 1, true, 16}, SizeCase{0, 7, true, 0},
        SizeCase{7, 0, true, 0}, SizeCase{9, 3, true, 144},
        SizeCase{32768, 32767, true, SIZE_T{32768} * 32767 * 4}, SizeCase{32768, 32768, false, 0},
        SizeCase{INT32_MAX, INT32_MAX, false, 0}, SizeCase{INT32_MAX, 1, false, 0}, SizeCase{-4, 4, false, 0},
        SizeCase{4, -4, false, 0}, SizeCase{-4, 0, false, 0}, SizeCase{0, -4, false, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    SIZE_T bytes = 12345;
    EXPECT_EQ(BitmapBufferSize(c.width, c.height, &bytes) != FALSE, c.fits);
    if (c.fits) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

TEST_F(TextureTest, LoaderFailuresMakeNoTextureAndLeakNothing) {
  HWND view = OpenView();
  const std::string good = Bmp("good.bmp", 4, 4, Gradient(4, 4));
  const std::string not_bmp = dir / "text.bmp";
  std::FILE* f = std::fopen(not_bmp.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a bitmap at all", f);
  std::fclose(f);

  const std::size_t dcs = lt::live_dcs(), bitmaps = lt::live_bitmaps(), blocks = lt::live_heap_blocks();
  EXPECT_EQ(LoadBitmapTexture(Wide(dir / "missing.bmp").c_str(), view, Record(view)), 0u);
  EXPECT_EQ(LoadBitmapTexture(Wide(not_bmp).c_str(), view, Record(view)), 0u);
  lt::fail_next_heap_allocs(1);  // the pixel buffer
  EXPECT_EQ(LoadBitmapTexture(Wide(good).c_str(), view, Record(view)), 0u);
  lt::fail_next_heap_allocs(0);
  EXPECT_EQ(lt::live_dcs(), dcs);
  EXPECT_EQ(lt::live_bitmaps(), bitmaps);
  EXPECT_EQ(lt::live_heap_blocks(), blocks);
  {
    InViewContext in(view);
    for (GLuint name = 1; name < 8; ++name)
      EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " was made";
  }
  EXPECT_NE(LoadBitmapTexture(Wide(good).c_str(), view, Record(view)), 0u) << "the good file itself loads";
}

TEST_F(TextureTest, LoaderWithoutTheViewsContextLeavesOtherContextsAlone) {
  HWND view = OpenView();
  HWND other = OpenView();
  const std::string good = Bmp("good.bmp", 4, 4, Gradient(4, 4));
  OurDataStructure no_context = {NULL, 0, 0.0f, 0.0f};
  // A context that was deleted: making it current fails.
  HDC dc = GetDC(view);
  OurDataStructure gone = {wglCreateContext(dc), 0, 0.0f, 0.0f};
  ReleaseDC(view, dc);
  ASSERT_NE(gone.hRC, nullptr);
  wglDeleteContext(gone.hRC);
  InViewContext current(other);  // another view's context is current
  ASSERT_TRUE(current.ok());
  const std::size_t dcs = lt::live_dcs();
  EXPECT_EQ(LoadBitmapTexture(Wide(good).c_str(), view, &no_context), 0u);
  EXPECT_EQ(LoadBitmapTexture(Wide(good).c_str(), view, NULL), 0u);
  EXPECT_EQ(wglGetCurrentContext(), Record(other)->hRC);
  // Failing to make it current leaves none current, as the platform does.
  EXPECT_EQ(LoadBitmapTexture(Wide(good).c_str(), view, &gone), 0u);
  EXPECT_EQ(lt::live_dcs(), dcs) << "a device context was kept";
  InViewContext again(other);
  for (GLuint name = 1; name < 8; ++name)
    EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " was made";
}

struct NameCase {
  const char16_t* name;
  bool accepted;
};

TEST(IsBitmapNameTest, AcceptsDotBmpInLowerOrUpperCaseAnywhere) {
  for (const NameCase c : {NameCase{u"/home/u/picture.bmp", true}, NameCase{u"/home/u/PICTURE.BMP", true},
                           NameCase{u"a.bmp.gz", true}, NameCase{u"/data.BMP/readme.txt", true},
                           NameCase{u".bmp", true}, NameCase{u"x.Bmp", false}, NameCase{u"x.bMP", false},
                           NameCase{u"x.bmpx", true}, NameCase{u"bmp", false}, NameCase{u"x_bmp", false},
                           NameCase{u"x.bm", false}, NameCase{u"X.BM", false}, NameCase{u"x.bmq", false},
                           NameCase{u"", false}, NameCase{u"photo.png", false}}) {
    EXPECT_EQ(IsBitmapName(c.name), c.accepted)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST_F(TextureTest, DropOnAViewLoadsOnlyTheFirstName) {
  HWND view = OpenView();
  const std::vector<std::uint32_t> first = Gradient(4, 4), second(16, kWhite);
  Drop(view, {Bmp("one.bmp", 4, 4, first), Bmp("two.bmp", 4, 4, second), Bmp("three.bmp", 4, 4, second)});
  EXPECT_EQ(lt::live_drops(), 0u) << "the drop was not finished";
  ASSERT_NE(Record(view)->texture, 0u);
  EXPECT_EQ(ReadTexture(view, Record(view)->texture).rgb, BottomFirst(4, 4, first));
  EXPECT_EQ(ViewCount(), 1u);
}

TEST_F(TextureTest, DropOnAViewReplacesItsTextureDeletingTheOldFirst) {
  HWND view = OpenView();
  const std::vector<std::uint32_t> second(4, kYellow);
  Drop(view, {Bmp("one.bmp", 2, 2, kQuadrants)});
  const UINT old = Record(view)->texture;
  ASSERT_NE(old, 0u);

  Drop(view, {Bmp("two.bmp", 2, 2, second)});
  const UINT now = Record(view)->texture;
  ASSERT_NE(now, 0u);
  EXPECT_EQ(ReadTexture(view, now).rgb, second);
  if (now != old) {
    EXPECT_FALSE(IsTextureIn(view, old)) << "the old texture was kept";
  }

  // The old texture goes even when the new file then fails to load.
  Drop(view, {dir / "missing.bmp"});
  EXPECT_EQ(Record(view)->texture, 0u);
  EXPECT_FALSE(IsTextureIn(view, now));
}

TEST_F(TextureTest, DropsWhoseNameCannotBeTakenChangeNothing) {
  HWND view = OpenView();
  Drop(view, {Bmp("one.bmp", 2, 2, kQuadrants)});
  const UINT texture = Record(view)->texture;
  ASSERT_NE(texture, 0u);

  // A real bitmap whose extension mixes cases fails the name test.
  Drop(view, {Bmp("mixed.Bmp", 2, 2, std::vector<std::uint32_t>(4, kWhite))});
  EXPECT_EQ(Record(view)->texture, texture);

  // The drop buffer holds 260 characters: a name longer than 259 whose
  // first 259 characters name another bitmap; cutting it short would load
  // the wrong file.
  const std::string folder = dir / std::string(200, 'd');
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::string cut = folder + "/p.bmp";
  cut += std::string(259 - cut.size(), 'x');
  ASSERT_EQ(cut.size(), 259u);
  WriteBmp(cut, 2, 2, std::vector<std::uint32_t>(4, kWhite));
  Drop(view, {cut + "y"});
  EXPECT_EQ(Record(view)->texture, texture) << "a name cut short was used";
  EXPECT_EQ(lt::live_drops(), 0u);

  // A name of exactly 259 characters fits.
  Drop(view, {cut});
  EXPECT_EQ(ReadTexture(view, Record(view)->texture).rgb, std::vector<std::uint32_t>(4, kWhite));
}

TEST_F(TextureTest, DropOnTheFrameOpensANewViewForThePicture) {
  HWND a = OpenView();
  HWND b = OpenView();
  Drop(a, {Bmp("a.bmp", 2, 2, kQuadrants)});
  Drop(b, {Bmp("b.bmp", 2, 2, std::vector<std::uint32_t>(4, kGreen))});
  const UINT ta = Record(a)->texture, tb = Record(b)->texture;

  Drop(frame, {Bmp("c.bmp", 4, 4, Gradient(4, 4)), dir / "b.bmp"});
  ASSERT_EQ(ViewCount(), 3u);
  HWND c = ActiveView();
  ASSERT_NE(c, a);
  ASSERT_NE(c, b);
  EXPECT_EQ(ReadTexture(c, Record(c)->texture).rgb, BottomFirst(4, 4, Gradient(4, 4)));
  EXPECT_EQ(Record(a)->texture, ta);
  EXPECT_EQ(Record(b)->texture, tb);
  EXPECT_EQ(ReadTexture(a, ta).rgb, BottomFirst(2, 2, kQuadrants));
  EXPECT_EQ(ReadTexture(b, tb).rgb, std::vector<std::uint32_t>(4, kGreen));

  // A name that is not a bitmap's opens nothing.
  Drop(frame, {dir / "notes.txt"});
  EXPECT_EQ(ViewCount(), 3u);
  // Nor does a picture whose view cannot be made (its record is refused),
  // and the others keep theirs.
  lt::fail_next_heap_allocs(1);
  Drop(frame, {dir / "a.bmp"});
  lt::fail_next_heap_allocs(0);
  EXPECT_EQ(ViewCount(), 3u);
  EXPECT_EQ(Record(a)->texture, ta);
  EXPECT_EQ(lt::live_drops(), 0u);
}

// Answers the dialog the way a user would, and notes what it was asked.
struct DialogScript {
  bool cancel = false;
  std::string pick;
  int shown = 0;
  std::size_t views_when_shown = 0;
  lumette::FileDialogRequest request;
};

class LoadBitmapTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    lt::set_file_dialog_handler([this](const lumette::FileDialogRequest& request, auto done) {
      ++script.shown;
      script.views_when_shown = ViewCount();
      script.request = request;
      lumette::FileDialogResult result;
      result.ok = !script.cancel;
      result.path = script.pick;
      done(result);
    });
  }
  DialogScript script;
};

// Fills the stack below the caller with bytes that are not zero, so that a
// buffer the code under test leaves unwritten holds garbage, not zeros.
[[gnu::noinline]] void DirtyTheStack() {
  volatile char junk[64 * 1024];
  for (volatile char& c : junk) c = 0x5a;
}

TEST_F(LoadBitmapTest, DialogShowsTheBitmapFilterTitleAndPattern) {
  script.cancel = true;
  DirtyTheStack();
  Command(IDM_LOAD_BITMAP);
  ASSERT_EQ(script.shown, 1);
  const lumette::FileDialogRequest& r = script.request;
  // One pair, closed by an empty string.
  EXPECT_EQ(r.filter_block, std::u16string(u"BMP file:\0*.BMP\0\0", 17));
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].first, u"BMP file:");
  EXPECT_EQ(r.filters[0].second, u"*.BMP");
  EXPECT_EQ(r.filter_index, 1);
  EXPECT_EQ(r.title, u"BMP FILE TO LOAD");
  EXPECT_EQ(r.initial_name, u"*.BMP");
  EXPECT_EQ(r.default_ext, u"BMP");
  EXPECT_EQ(r.owner, frame);
  EXPECT_EQ(r.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_LONGNAMES));
}

struct FilterCase {
  std::size_t description;  // characters
  bool fits;                // with "*.BMP" and the closing NULs in 400
};

// The filter list holds 400 characters: the description, NUL, "*.BMP", NUL
// and two NULs more. A description that leaves room for the rest makes the
// one pair; a longer one an empty list, and nothing is written past the
// list (the sanitized build fills what each copy leaves of the room it is
// told of, as the platform's debug runtime does, so a room too large shows).
TEST_F(LoadBitmapTest, TheFilterListFitsItsBufferWhateverTheDescription) {
  script.cancel = true;
  for (const FilterCase c :
       {FilterCase{1, true}, FilterCase{9, true}, FilterCase{390, true}, FilterCase{391, true},
        FilterCase{392, false}, FilterCase{393, false}, FilterCase{394, false}, FilterCase{396, false},
        FilterCase{398, false}, FilterCase{399, false}, FilterCase{400, false}, FilterCase{401, false},
        FilterCase{1000, false}}) {
    SCOPED_TRACE(::testing::Message() << "a description of " << c.description);
    const std::u16string description(c.description, u'd');
    WCHAR result[256];
    DirtyTheStack();
    EXPECT_EQ(ChooseFileToOpen(result, 256, description.c_str(), u"BMP", u"BMP FILE TO LOAD", frame), 0);
    const lumette::FileDialogRequest& r = script.request;
    if (c.fits) {
      EXPECT_EQ(r.filter_block, description + std::u16string(u"\0*.BMP\0\0", 8));
      ASSERT_EQ(r.filters.size(), 1u);
      EXPECT_EQ(r.filters[0].first, description);
      EXPECT_EQ(r.filters[0].second, u"*.BMP");
    } else {
      EXPECT_EQ(r.filter_block, std::u16string(1, u'\0'));
      EXPECT_TRUE(r.filters.empty());
    }
    EXPECT_EQ(r.initial_name, u"*.BMP");
  }
}

struct ChooseCase {
  const char* what;
  bool cancel;
  int result;
  const char16_t* name;
};

// The caller's buffer is emptied first and receives the name the dialog
// leaves in it: the picked file's title, which opens from the folder the
// dialog makes current.
TEST_F(LoadBitmapTest, ChooseFileToOpenEmptiesTheResultThenFillsItOnAPick) {
  script.pick = Bmp("a.bmp", 2, 2, kQuadrants);
  for (const ChooseCase c : {ChooseCase{"cancel", true, 0, u""}, ChooseCase{"a pick", false, 1, u"a.bmp"}}) {
    SCOPED_TRACE(c.what);
    WCHAR result[256];
    std::fill(std::begin(result), std::end(result), u'j');
    result[255] = 0;
    script.cancel = c.cancel;
    EXPECT_EQ(ChooseFileToOpen(result, 256, u"BMP file:", u"BMP", u"BMP FILE TO LOAD", frame), c.result);
    EXPECT_EQ(std::u16string(result), c.name);
  }
}

struct PathCase {
  std::size_t length;
  bool loads;
};

// The command's buffer holds 256 characters: a picked path of 255 loads,
// one of 256 does not fit and changes nothing.
TEST_F(LoadBitmapTest, APickedPathLoadsWhenItFitsTheCommandsBuffer) {
  HWND view = OpenView();
  Drop(view, {Bmp("a.bmp", 2, 2, kQuadrants)});
  std::vector<std::uint32_t> shown = BottomFirst(2, 2, kQuadrants);
  for (const PathCase c : {PathCase{255, true}, PathCase{256, false}}) {
    SCOPED_TRACE(::testing::Message() << c.length << " characters");
    const std::string name = "/p.bmp";
    const std::string folder = dir / std::string(c.length - dir.path().size() - 1 - name.size(), 'f');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::vector<std::uint32_t> colour(4, c.length == 255 ? kRed : kGreen);
    script.pick = folder + name;
    ASSERT_EQ(script.pick.size(), c.length);
    WriteBmp(script.pick, 2, 2, colour);
    Command(IDM_LOAD_BITMAP);
    if (c.loads) shown = colour;
    EXPECT_EQ(ReadTexture(view, Record(view)->texture).rgb, shown);
    EXPECT_EQ(ViewCount(), 1u);
  }
}

TEST_F(LoadBitmapTest, CancelChangesNothing) {
  HWND view = OpenView();
  Drop(view, {Bmp("a.bmp", 2, 2, kQuadrants)});
  const UINT texture = Record(view)->texture;
  script.cancel = true;
  Command(IDM_LOAD_BITMAP);
  EXPECT_EQ(Record(view)->texture, texture);
  EXPECT_EQ(ViewCount(), 1u);

  DestroyWindow(view);
  Command(IDM_LOAD_BITMAP);
  EXPECT_EQ(ViewCount(), 0u) << "a cancelled load opened a view";
  EXPECT_EQ(script.shown, 2);
}

TEST_F(LoadBitmapTest, WithNoViewOpenOneIsMadeAfterThePick) {
  script.pick = Bmp("a.bmp", 2, 2, kQuadrants);
  Command(IDM_LOAD_BITMAP);
  EXPECT_EQ(script.views_when_shown, 0u);
  ASSERT_EQ(ViewCount(), 1u);
  HWND view = ActiveView();
  EXPECT_EQ(ReadTexture(view, Record(view)->texture).rgb, BottomFirst(2, 2, kQuadrants));
}

TEST_F(LoadBitmapTest, PutsThePictureOnTheActiveViewOnlyAndReplacesTheFirst) {
  HWND a = OpenView();
  HWND b = OpenView();
  Activate(a);
  script.pick = Bmp("a.bmp", 2, 2, kQuadrants);
  Command(IDM_LOAD_BITMAP);
  EXPECT_EQ(Record(b)->texture, 0u);
  const UINT first = Record(a)->texture;
  ASSERT_NE(first, 0u);
  EXPECT_EQ(ReadTexture(a, first).rgb, BottomFirst(2, 2, kQuadrants));
  EXPECT_EQ(ViewCount(), 2u);

  // The name comes back through the folder the dialog left current.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(dir.path()));

  script.pick = Bmp("b.bmp", 2, 2, std::vector<std::uint32_t>(4, kRed));
  Command(IDM_LOAD_BITMAP);
  const UINT second = Record(a)->texture;
  EXPECT_EQ(ReadTexture(a, second).rgb, std::vector<std::uint32_t>(4, kRed));
  if (second != first) {
    EXPECT_FALSE(IsTextureIn(a, first)) << "the first texture was kept";
  }
  EXPECT_EQ(Record(b)->texture, 0u);
}

}  // namespace
