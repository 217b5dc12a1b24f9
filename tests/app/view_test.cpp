// View windows on real rendering: the record, the cube as it shows on the
// front image, the projection, the timer and the release at destruction.
#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_support.h"
#include "window/core.h"

using namespace app_test;
namespace lt = lumette::testing;

namespace {

// A call of glDeleteTextures: the names, the context current at the time,
// and how many contexts were alive then.
struct DeleteCall {
  std::vector<GLuint> names;
  HGLRC current;
  std::size_t live_contexts;
};
// Where the calls go while a test watches them; null otherwise.
std::vector<DeleteCall>* g_deletes = nullptr;

}  // namespace

// glDeleteTextures as the application calls it, watched on its way to
// OpenGL's own.
extern "C" void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint* textures) {
  using Real = void(GLAPIENTRY*)(GLsizei, const GLuint*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glDeleteTextures"));
  if (g_deletes)
    g_deletes->push_back({std::vector<GLuint>(textures, textures + (n > 0 ? n : 0)), wglGetCurrentContext(),
                          lt::live_gl_contexts()});
  real(n, textures);
}

namespace {

class ViewTest : public AppTest {
 protected:
  // Puts the quadrant picture on the view through a bitmap file.
  void ShowQuadrants(HWND view) {
    WriteBmp(dir / "quadrants.bmp", 2, 2, kQuadrants);
    ReplaceViewTexture(view, Wide(dir / "quadrants.bmp").c_str());
    Pump();
  }
  TempDir dir;
};

TEST_F(ViewTest, CreationLeavesARecordWithAContextAndNoTexture) {
  const std::size_t contexts = lt::live_gl_contexts();
  HWND view = CreateViewWindow();
  ASSERT_NE(view, nullptr);
  OurDataStructure* data = Record(view);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->hRC, nullptr);
  EXPECT_EQ(data->texture, 0u);
  EXPECT_EQ(data->xrot, 0.0f);
  EXPECT_EQ(data->yrot, 0.0f);
  EXPECT_EQ(lt::live_gl_contexts(), contexts + 1);
  EXPECT_EQ(lt::live_dcs(), 0u) << "a device context was not released";

  // The class the view was made from.
  const lumette::WindowClass* cls = lumette::window_of(view)->cls;
  EXPECT_EQ(cls->name, u"Lumette_Child");
  EXPECT_EQ(cls->style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(cls->background, GetStockObject(NULL_BRUSH));
  EXPECT_EQ(ActiveView(), view);
  WCHAR caption[64];
  GetWindowTextW(view, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"Lumette Client");

  // What the view asks of the platform: a format drawn by OpenGL to the
  // window, double-buffered, RGBA of 32 bits, a depth buffer of 24 bits and
  // a stencil of 8, no auxiliary buffers, on the main plane; the record's
  // size and version 1, as the platform reads them.
  const PIXELFORMATDESCRIPTOR asked = lt::last_pixel_format_request();
  EXPECT_EQ(asked.nSize, sizeof(PIXELFORMATDESCRIPTOR));
  EXPECT_EQ(asked.nVersion, 1);
  EXPECT_EQ(asked.dwFlags, static_cast<DWORD>(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER));
  EXPECT_EQ(asked.iPixelType, PFD_TYPE_RGBA);
  EXPECT_EQ(asked.cColorBits, 32);
  EXPECT_EQ(asked.cDepthBits, 24);
  EXPECT_EQ(asked.cStencilBits, 8);
  EXPECT_EQ(asked.cAuxBuffers, 0);
  EXPECT_EQ(asked.iLayerType, PFD_MAIN_PLANE);
  // What it got: RGBA of 8 bits a channel, a depth buffer of 24 bits and a
  // stencil of 8, double-buffered, drawn by OpenGL to the window.
  HDC dc = GetDC(view);
  PIXELFORMATDESCRIPTOR pfd = {};
  ASSERT_NE(DescribePixelFormat(dc, GetPixelFormat(dc), sizeof pfd, &pfd), 0);
  ReleaseDC(view, dc);
  EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
  EXPECT_EQ(pfd.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER),
            static_cast<DWORD>(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER));
  EXPECT_GE(pfd.cRedBits, 8);
  EXPECT_GE(pfd.cGreenBits, 8);
  EXPECT_GE(pfd.cBlueBits, 8);
  EXPECT_GE(pfd.cDepthBits, 24);
  EXPECT_GE(pfd.cStencilBits, 8);

  // The projection is set from the start, before any move or resize: the
  // viewport is the outer size.
  RECT outer;
  GetWindowRect(view, &outer);
  InViewContext in(view);
  ASSERT_TRUE(in.ok());
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], outer.right - outer.left);
  EXPECT_EQ(viewport[3], outer.bottom - outer.top);
}

struct StateCase {
  GLenum what;
  GLint value;
};

// The state the scene relies on is set once with the context and stays:
// texturing and the depth test (nearer or as near) on, lighting and culling
// off, smooth shading, a black clear colour and depth 1, perspective-correct
// texturing asked for; a paint, a resize and a new picture change none of it.
TEST_F(ViewTest, TheContextKeepsTheSceneStateFromCreationOn) {
  HWND view = CreateViewWindow();
  for (const char* when : {"created", "after a picture, a paint and a resize"}) {
    SCOPED_TRACE(when);
    InViewContext in(view);
    ASSERT_TRUE(in.ok());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    for (const StateCase c : {StateCase{GL_DEPTH_FUNC, GL_LEQUAL}, StateCase{GL_SHADE_MODEL, GL_SMOOTH},
                              StateCase{GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}}) {
      GLint value = 0;
      glGetIntegerv(c.what, &value);
      EXPECT_EQ(value, c.value) << "state 0x" << std::hex << c.what;
    }
    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear, (std::array<GLfloat, 4>{0, 0, 0, 0}));
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f);
    ShowQuadrants(view);
    MoveWindow(view, 0, 0, 200, 170, TRUE);
    Pump();
  }
}

// The record is the one heap block a view holds: made at creation, freed at
// destruction, whatever came and went in between.
TEST_F(ViewTest, TheRecordIsTheViewsOneHeapBlockFromCreationToDestruction) {
  const std::size_t blocks = lt::live_heap_blocks(), unserialized = lt::unserialized_heap_calls();
  HWND view = CreateViewWindow();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(lt::live_heap_blocks(), blocks + 1);
  ShowQuadrants(view);
  ShowQuadrants(view);
  Command(IDM_START_TIMER);
  Ticks(2);
  EXPECT_EQ(lt::live_heap_blocks(), blocks + 1);
  DestroyWindow(view);
  EXPECT_EQ(lt::live_heap_blocks(), blocks) << "the record outlived its view";
  // The record and the loader's buffer come from the process heap, which
  // threads of the system share: never without serialisation.
  EXPECT_EQ(lt::unserialized_heap_calls(), unserialized) << "HEAP_NO_SERIALIZE on the process heap";

  // A view that cannot have its record keeps nothing either.
  lt::fail_next_heap_allocs(1);
  EXPECT_EQ(CreateViewWindow(), nullptr);
  lt::fail_next_heap_allocs(0);
  EXPECT_EQ(lt::live_heap_blocks(), blocks);
}

TEST_F(ViewTest, RecordAllocationFailureCreatesNoWindow) {
  const std::size_t windows = lt::live_windows(), contexts = lt::live_gl_contexts();
  lt::fail_next_heap_allocs(1);
  EXPECT_EQ(CreateViewWindow(), nullptr);
  lt::fail_next_heap_allocs(0);
  EXPECT_EQ(lt::live_windows(), windows);
  EXPECT_EQ(lt::live_gl_contexts(), contexts);
  EXPECT_EQ(lt::live_dcs(), 0u);
  EXPECT_EQ(ActiveView(), nullptr);
}

// The cube of the scene, as a reference for what must show: each face's
// normal and its four (s, t) (x, y, z) vertices.
struct RefVertex {
  float s, t, x, y, z;
};
struct RefFace {
  const char* name;
  float nx, ny, nz;
  std::array<RefVertex, 4> v;
};
const RefFace kCube[6] = {
    {"front", 0, 0, 1, {{{0, 0, -1, -1, 1}, {1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, -1, 1, 1}}}},
    {"back", 0, 0, -1, {{{1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}, {0, 1, 1, 1, -1}, {0, 0, 1, -1, -1}}}},
    {"top", 0, 1, 0, {{{0, 1, -1, 1, -1}, {0, 0, -1, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, -1}}}},
    {"bottom", 0, -1, 0, {{{1, 1, -1, -1, -1}, {0, 1, 1, -1, -1}, {0, 0, 1, -1, 1}, {1, 0, -1, -1, 1}}}},
    {"right", 1, 0, 0, {{{1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, 1, 1, 1}, {0, 0, 1, -1, 1}}}},
    {"left", -1, 0, 0, {{{0, 0, -1, -1, -1}, {1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, -1, 1, -1}}}},
};

struct Vec {
  double x, y, z;
};
// As the model-view matrix does it: the Y rotation first, then the X one.
Vec Turn(Vec p, double xdeg, double ydeg) {
  const double a = ydeg * M_PI / 180, b = xdeg * M_PI / 180;
  const Vec q{p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)};
  return {q.x, q.y * std::cos(b) - q.z * std::sin(b), q.y * std::sin(b) + q.z * std::cos(b)};
}

// Texel colour of the quadrant picture at texture coordinates (s, t):
// t = 0 is the picture's bottom row.
std::uint32_t QuadrantAt(float s, float t) {
  const int row_from_top = t < 0.5f ? 1 : 0;
  return kQuadrants[row_from_top * 2 + (s < 0.5f ? 0 : 1)];
}

// What the four screen quadrants around the centre of the view must show
// when the cube is turned by (xdeg, ydeg): index 0 top left, 1 top right,
// 2 bottom left, 3 bottom right.
std::array<std::uint32_t, 4> ExpectedQuadrants(double xdeg, double ydeg, const char** face_name) {
  std::array<std::uint32_t, 4> out{};
  for (const RefFace& f : kCube) {
    if (Turn({f.nx, f.ny, f.nz}, xdeg, ydeg).z < 0.99) continue;
    *face_name = f.name;
    for (const RefVertex& v : f.v) {
      const Vec p = Turn({v.x, v.y, v.z}, xdeg, ydeg);
      out[(p.y > 0 ? 0 : 2) + (p.x > 0 ? 1 : 0)] = QuadrantAt(v.s, v.t);
    }
  }
  return out;
}

// The four quadrants around the centre of the viewport, which is the outer
// size of the view anchored at the client area's lower left corner.
std::array<std::uint32_t, 4> ShownQuadrants(HWND view) {
  RECT r;
  GetWindowRect(view, &r);
  const int cx = (r.right - r.left) / 2, cy = (r.bottom - r.top) / 2, d = 40;
  return {FrontPixel(view, cx - d, cy + d), FrontPixel(view, cx + d, cy + d),
          FrontPixel(view, cx - d, cy - d), FrontPixel(view, cx + d, cy - d)};
}

struct ViewportCase {
  int width, height;  // outer size
};

// The projection gluPerspective gives for the view's outer size.
std::array<GLfloat, 16> Perspective(int width, int height) {
  std::array<GLfloat, 16> m{};
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(45, float(width) / float(height), 0.1f, 100);
  glGetFloatv(GL_PROJECTION_MATRIX, m.data());
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return m;
}

TEST_F(ViewTest, FrontFaceShowsThePictureUprightAndUnmirrored) {
  HWND view = OpenView();
  ShowQuadrants(view);
  const std::array<std::uint32_t, 4> upright = {kBlue, kYellow, kRed, kGreen};
  EXPECT_EQ(ShownQuadrants(view), upright);
  // Beyond the cube: the black clear colour.
  EXPECT_EQ(FrontPixel(view, 2, 2), kBlack);
}

TEST_F(ViewTest, NinetyTicksBringTheFaceTheRotationOrderGives) {
  HWND view = OpenView();
  ShowQuadrants(view);
  Command(IDM_START_TIMER);
  Ticks(90);
  Command(IDM_STOP_TIMER);
  ASSERT_EQ(Record(view)->xrot, 90.0f);
  ASSERT_EQ(Record(view)->yrot, 90.0f);
  const char* face = "none";
  const auto expected = ExpectedQuadrants(90, 90, &face);
  EXPECT_STREQ(face, "top");
  EXPECT_EQ(ShownQuadrants(view), expected) << "the " << face << " face should face the viewer";
}

// A 4 x 4 picture with a colour of its own at every texel, none black.
std::vector<std::uint32_t> Sixteen() {
  std::vector<std::uint32_t> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      px.push_back(
          static_cast<std::uint32_t>((x * 60 + 20) << 16 | (y * 60 + 20) << 8 | ((x + 4 * y) * 15 + 10)));
  return px;
}

struct TurnCase {
  float xrot, yrot;
  const char* face;  // the face that then looks at the viewer; null: askew
};

// The cube as its table above gives it, drawn by the test in the view's
// context with all the state the scene needs set here (the 45 degree
// projection of the outer size, the cube five units away, turned by the
// angles, depth test, black): what the view must show, 0xRRGGBB from the
// client area's lower left corner, row by row.
std::vector<std::uint32_t> DrawnFromTheTable(HWND view, UINT texture, float xrot, float yrot) {
  RECT outer, client;
  GetWindowRect(view, &outer);
  GetClientRect(view, &client);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  InViewContext in(view);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(45, float(width) / float(height), 0.1f, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glTranslatef(0, 0, -5);
  glRotatef(xrot, 1, 0, 0);
  glRotatef(yrot, 0, 1, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  for (const RefFace& f : kCube)
    for (const RefVertex& v : f.v) {
      glTexCoord2f(v.s, v.t);
      glVertex3f(v.x, v.y, v.z);
    }
  glEnd();
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(client.right) * client.bottom * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, client.right, client.bottom, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    out.push_back(std::uint32_t{rgba[i]} << 16 | std::uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
  return out;
}

// The pixels of the view's front image that differ from `expected` (as
// DrawnFromTheTable gives it), and the first of them.
std::string Differences(HWND view, const std::vector<std::uint32_t>& expected) {
  RECT client;
  GetClientRect(view, &client);
  int count = 0;
  std::string first;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      const std::uint32_t want = expected[static_cast<std::size_t>(y) * client.right + x];
      if (FrontPixel(view, x, y) == want) continue;
      if (count++ == 0)
        first = " first at (" + std::to_string(x) + ", " + std::to_string(y) +
                "): " + std::to_string(FrontPixel(view, x, y)) + " instead of " + std::to_string(want);
    }
  return count == 0 ? "" : std::to_string(count) + " pixels differ;" + first;
}

// Each face in turn looks at the viewer: it must stand where a cube of edge
// 2 five units away stands under a 45 degree field of view, square on the
// screen whatever the view's proportions, centred on the viewport (the
// outer size, from the client area's lower left corner), and carry the
// whole picture as the face's four corners place it. Then, and askew, every
// pixel is the cube's as its table gives it.
TEST_F(ViewTest, EachFaceShowsThePictureWhereTheCubeStands) {
  HWND view = OpenView();
  const std::vector<std::uint32_t> picture = Sixteen();  // rows from the top
  WriteBmp(dir / "sixteen.bmp", 4, 4, picture);
  ReplaceViewTexture(view, Wide(dir / "sixteen.bmp").c_str());
  RECT r;
  GetWindowRect(view, &r);
  const double width = r.right - r.left, height = r.bottom - r.top;
  ASSERT_NE(width, height) << "a square view would not show the aspect ratio at work";
  // The facing face is 4 units from the eye and reaches 1 unit out from the
  // axis: 1/4 of the way to the edge of a 45 degree view is tan(22.5)...
  const double half = height / 2 * (1.0 / 4) / std::tan(22.5 * M_PI / 180);  // about 100 pixels

  for (const TurnCase c :
       {TurnCase{0, 0, "front"}, TurnCase{0, 90, "left"}, TurnCase{0, 180, "back"}, TurnCase{0, 270, "right"},
        TurnCase{90, 0, "top"}, TurnCase{270, 0, "bottom"}, TurnCase{35, 55, nullptr},
        TurnCase{160, 250, nullptr}, TurnCase{300, 120, nullptr}}) {
    SCOPED_TRACE(::testing::Message() << (c.face ? c.face : "askew") << " at " << c.xrot << ", " << c.yrot);
    // First a frame turned otherwise, so that nothing of it may be left over.
    Record(view)->xrot = c.xrot + 20;
    Record(view)->yrot = c.yrot + 40;
    InvalidateRect(view, NULL, TRUE);
    Pump();
    Record(view)->xrot = c.xrot;
    Record(view)->yrot = c.yrot;
    InvalidateRect(view, NULL, TRUE);
    Pump();
    EXPECT_EQ(Differences(view, DrawnFromTheTable(view, Record(view)->texture, c.xrot, c.yrot)), "");
    if (!c.face) continue;

    const RefFace* face = nullptr;
    for (const RefFace& f : kCube)
      if (Turn({f.nx, f.ny, f.nz}, c.xrot, c.yrot).z > 0.99) face = &f;
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->name, c.face);
    // (s, t) at a point (u, v) of the face as the viewer sees it, -1 to 1
    // rightwards and upwards: the corners' coordinates, blended.
    auto texel_at = [&](double u, double v) {
      double s = 0, t = 0;
      for (const RefVertex& corner : face->v) {
        const Vec p = Turn({corner.x, corner.y, corner.z}, c.xrot, c.yrot);
        const double w = (1 + u * (p.x > 0 ? 1 : -1)) / 2 * (1 + v * (p.y > 0 ? 1 : -1)) / 2;
        s += w * corner.s;
        t += w * corner.t;
      }
      const int column = std::min(3, static_cast<int>(s * 4)),
                row_from_bottom = std::min(3, static_cast<int>(t * 4));
      return picture[(3 - row_from_bottom) * 4 + column];
    };
    auto shown_at = [&](double u, double v) {
      return FrontPixel(view, static_cast<int>(width / 2 + u * half),
                        static_cast<int>(height / 2 + v * half));
    };
    // The centre of every texel, and each corner close to its tip.
    for (double u : {-0.75, -0.25, 0.25, 0.75, -0.9, 0.9})
      for (double v : {-0.75, -0.25, 0.25, 0.75, -0.9, 0.9}) {
        if ((std::abs(u) == 0.9) != (std::abs(v) == 0.9)) continue;
        EXPECT_EQ(shown_at(u, v), texel_at(u, v)) << "at (" << u << ", " << v << ") of the face";
      }
    // Just past each edge: the black of the clear colour.
    for (const auto& [u, v] : {std::pair{1.15, 0.0}, {-1.15, 0.0}, {0.0, 1.15}, {0.0, -1.15}})
      EXPECT_EQ(shown_at(u, v), kBlack) << "at (" << u << ", " << v << "), past the face";
  }
  EXPECT_EQ(lt::live_dcs(), 0u) << "a paint kept its device context";
}

// Makes the view's context the current one, as a paint of it would.
void MakeCurrent(HWND view) {
  { InViewContext in(view); }
  ASSERT_EQ(wglGetCurrentContext(), GetViewRecord(view)->hRC);
}

struct GlPlace {
  GLint viewport[4];
  std::array<GLfloat, 16> projection;
};
GlPlace PlaceIn(HWND view) {
  GlPlace p{};
  InViewContext in(view);
  glGetIntegerv(GL_VIEWPORT, p.viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, p.projection.data());
  return p;
}

// Whatever context another view left current, a view resizes, draws and
// drops its texture in its own: the other view's projection and its
// texture of the same name stay as they were.
TEST_F(ViewTest, AViewWorksInItsOwnContextWhileAnothersIsCurrent) {
  HWND a = OpenView();
  HWND b = OpenView();
  Activate(a);  // on top of b, which stands at the same place: a can be seen, so it paints
  ShowQuadrants(a);
  WriteBmp(dir / "green.bmp", 2, 2, std::vector<std::uint32_t>(4, kGreen));
  ReplaceViewTexture(b, Wide(dir / "green.bmp").c_str());
  Pump();
  const UINT name = Record(b)->texture;
  ASSERT_EQ(Record(a)->texture, name) << "each context names its textures on its own";
  const GlPlace b_place = PlaceIn(b);

  SCOPED_TRACE("a resized");
  MakeCurrent(b);
  MoveWindow(a, 0, 0, 260, 240, TRUE);
  Pump();
  GlPlace a_place = PlaceIn(a);
  EXPECT_EQ(a_place.viewport[2], 260);
  EXPECT_EQ(a_place.viewport[3], 240);
  {
    InViewContext in(a);
    EXPECT_EQ(a_place.projection, Perspective(260, 240));
  }
  EXPECT_EQ(PlaceIn(b).projection, b_place.projection) << "b's projection was changed";
  EXPECT_EQ(PlaceIn(b).viewport[2], b_place.viewport[2]);

  SCOPED_TRACE("a painted, turned");
  MakeCurrent(b);
  Record(a)->xrot = 35;
  Record(a)->yrot = 55;
  InvalidateRect(a, NULL, TRUE);
  Pump();
  EXPECT_EQ(Differences(a, DrawnFromTheTable(a, Record(a)->texture, 35, 55)), "");

  SCOPED_TRACE("a's picture replaced");
  MakeCurrent(b);
  WriteBmp(dir / "red.bmp", 2, 2, std::vector<std::uint32_t>(4, kRed));
  ReplaceViewTexture(a, Wide(dir / "red.bmp").c_str());
  EXPECT_EQ(ReadTexture(b, name).rgb, std::vector<std::uint32_t>(4, kGreen)) << "b's texture was deleted";
  EXPECT_EQ(ReadTexture(a, Record(a)->texture).rgb, std::vector<std::uint32_t>(4, kRed));
  if (Record(a)->texture != name) {
    EXPECT_FALSE(IsTextureIn(a, name)) << "a's first texture was kept";
  }

  SCOPED_TRACE("a's texture deleted");
  const UINT last = Record(a)->texture;
  MakeCurrent(b);
  DeleteViewTexture(a, Record(a));
  EXPECT_EQ(Record(a)->texture, 0u);
  EXPECT_FALSE(IsTextureIn(a, last));
  EXPECT_EQ(ReadTexture(b, name).rgb, std::vector<std::uint32_t>(4, kGreen)) << "b's texture was deleted";
  EXPECT_EQ(lt::live_dcs(), 0u);
}

TEST_F(ViewTest, WithoutTexturePaintingLeavesTheFrontImage) {
  HWND view = OpenView();
  ShowQuadrants(view);
  lumette::window_of(view)->front.settle();
  const lumette::PixelBuffer& shown = lumette::window_of(view)->front.pixels;
  const std::vector<std::uint32_t> before(shown.begin(), shown.end());
  {
    InViewContext in(view);
    glDeleteTextures(1, &Record(view)->texture);
  }
  Record(view)->texture = 0;
  InvalidateRect(view, NULL, TRUE);
  Pump();
  EXPECT_FALSE(GetUpdateRect(view, NULL, FALSE)) << "the view was not painted";
  lumette::window_of(view)->front.settle();
  const lumette::PixelBuffer& after = lumette::window_of(view)->front.pixels;
  EXPECT_EQ(std::vector<std::uint32_t>(after.begin(), after.end()), before)
      << "a paint without texture changed the picture";
}

TEST_F(ViewTest, ViewportAndProjectionFollowTheOuterSize) {
  HWND view = OpenView();
  for (const ViewportCase c : {ViewportCase{308, 331}, ViewportCase{640, 200}, ViewportCase{250, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    MoveWindow(view, 10, 10, c.width, c.height, TRUE);
    Pump();
    RECT outer, client;
    GetWindowRect(view, &outer);
    GetClientRect(view, &client);
    ASSERT_EQ(outer.right - outer.left, c.width);
    ASSERT_EQ(outer.bottom - outer.top, c.height);
    const int height = c.height == 0 ? 1 : c.height;
    InViewContext in(view);
    ASSERT_TRUE(in.ok());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], c.width);
    EXPECT_EQ(viewport[3], height);
    if (c.height > 0) {
      EXPECT_GT(viewport[2], client.right) << "the viewport is the outer size, not the client's";
    }
    std::array<GLfloat, 16> projection;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    EXPECT_EQ(projection, Perspective(c.width, height));
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
}

// The size and move notifications a view gets, counted by a watcher of its
// messages.
HWND g_watched = nullptr;
int g_sizes = 0, g_moves = 0;
void CountSizesAndMoves(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (hwnd != g_watched) return;
  if (message == WM_SIZE) ++g_sizes;
  if (message == WM_MOVE) ++g_moves;
}

TEST_F(ViewTest, MovingKeepsTheProjectionResizingRedoesItAndRepaints) {
  HWND view = OpenView();
  // The default processing of a change of place or size, which the view
  // hands it on to, sends the size and move notifications.
  g_watched = view;
  g_sizes = g_moves = 0;
  lumette::core::set_message_observer(CountSizesAndMoves);
  SetWindowPos(view, NULL, 30, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(view, NULL, 0, 0, 250, 200, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  lumette::core::set_message_observer(nullptr);
  EXPECT_EQ(g_moves, 1) << "no WM_MOVE for a move";
  EXPECT_EQ(g_sizes, 1) << "no WM_SIZE for a resize";

  auto mark_projection = [&] {
    InViewContext in(view);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  };
  auto projection_is_identity = [&] {
    InViewContext in(view);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    return m[0] == 1 && m[5] == 1 && m[10] == 1 && m[11] == 0 && m[14] == 0;
  };
  RECT r;
  GetWindowRect(view, &r);
  mark_projection();
  SetWindowPos(view, NULL, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Pump();
  EXPECT_TRUE(projection_is_identity()) << "a move alone recomputed the projection";

  const std::uint64_t serial = lumette::window_of(view)->front.serial;
  SetWindowPos(view, NULL, 0, 0, r.right - r.left + 20, r.bottom - r.top + 10, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_FALSE(projection_is_identity()) << "a resize kept the old projection";
  EXPECT_GT(lumette::window_of(view)->front.serial, serial) << "a resize did not repaint";
}

TEST_F(ViewTest, TimersTurnEachViewByItsOwnTicks) {
  HWND a = OpenView();
  HWND b = OpenView();
  Activate(a);
  Command(IDM_START_TIMER);
  Ticks(3);
  Activate(b);
  Command(IDM_START_TIMER);
  Ticks(5);
  EXPECT_EQ(Record(a)->xrot, 8.0f);
  EXPECT_EQ(Record(a)->yrot, 8.0f);
  EXPECT_EQ(Record(b)->xrot, 5.0f);
  EXPECT_EQ(Record(b)->yrot, 5.0f);

  // Neither holds a texture yet; one that arrives now shows already turned.
  ShowQuadrants(a);
  const char* face = "none";
  EXPECT_NE(Record(a)->texture, 0u);
  Ticks(82);
  ASSERT_EQ(Record(a)->xrot, 90.0f);
  Activate(a);  // b covered it: brought up, it shows at once the angle it has reached
  EXPECT_EQ(ShownQuadrants(a), ExpectedQuadrants(90, 90, &face));
}

struct TimerStep {
  int ms;        // since Start Timer
  float turned;  // degrees about each axis by then
};

// The view's timer has the identifier 1 and ticks every 100 ms: ten ticks
// in a second, the first at 100 ms and none before.
TEST_F(ViewTest, TheTimerIsNumberOneAndTicksEveryHundredMilliseconds) {
  HWND view = OpenView();
  Command(IDM_START_TIMER);
  int now = 0;
  for (const TimerStep step :
       {TimerStep{50, 0}, TimerStep{99, 0}, TimerStep{100, 1}, TimerStep{101, 1}, TimerStep{199, 1},
        TimerStep{200, 2}, TimerStep{999, 9}, TimerStep{1000, 10}}) {
    Milliseconds(step.ms - now);
    now = step.ms;
    EXPECT_EQ(Record(view)->xrot, step.turned) << "at " << step.ms << " ms";
    EXPECT_EQ(Record(view)->yrot, step.turned) << "at " << step.ms << " ms";
  }
  EXPECT_TRUE(KillTimer(view, 1)) << "the view's timer is not number 1";
  Ticks(3);
  EXPECT_EQ(Record(view)->xrot, 10.0f);
}

// The angles stay in [0, 360), so the cube keeps turning however long the
// timer runs: a float that only grows stops changing at 2^24.
TEST_F(ViewTest, AnglesWrapAtAWholeTurnAndNeverStop) {
  HWND view = OpenView();
  ShowQuadrants(view);
  Command(IDM_START_TIMER);

  // Just below a whole turn: 359, then 0, 1, 2.
  Record(view)->xrot = Record(view)->yrot = 359.0f;
  for (float expected : {0.0f, 1.0f, 2.0f}) {
    Ticks(1);
    EXPECT_EQ(Record(view)->xrot, expected);
    EXPECT_EQ(Record(view)->yrot, expected);
  }

  // Just below 2^24 degrees (an angle the mended timer never reaches on its
  // own): every tick still changes both angles and the picture.
  Record(view)->xrot = Record(view)->yrot = 16777215.0f;
  Ticks(1);
  const auto shown = [&] {
    const lumette::PixelBuffer& front = lumette::window_of(view)->front.pixels;
    return std::vector<std::uint32_t>(front.begin(), front.end());
  };
  for (int tick = 1; tick <= 3; ++tick) {
    const float x = Record(view)->xrot, y = Record(view)->yrot;
    const std::vector<std::uint32_t> before = shown();
    Ticks(1);
    EXPECT_NE(Record(view)->xrot, x) << "tick " << tick << ": the X angle stood still";
    EXPECT_NE(Record(view)->yrot, y) << "tick " << tick << ": the Y angle stood still";
    EXPECT_NE(shown(), before) << "tick " << tick << ": the cube stood still";
  }
}

TEST_F(ViewTest, DestroyReleasesTextureInItsOwnContextThenContextAndRecord) {
  HWND a = OpenView();
  HWND b = OpenView();
  ShowQuadrants(a);
  ShowQuadrants(b);
  const UINT texture_b = Record(b)->texture;
  ASSERT_EQ(Record(a)->texture, texture_b) << "each context names its textures on its own";
  const std::size_t contexts = lt::live_gl_contexts(), dcs = lt::live_dcs();

  const HGLRC context_a = Record(a)->hRC;
  const std::size_t blocks = lt::live_heap_blocks();

  // With b's context current, destroying a must delete a's texture in a's
  // context while that still exists, then the context, then the record:
  // the same name in b's stays.
  InvalidateRect(b, NULL, FALSE);
  Pump();
  std::vector<DeleteCall> deletes;
  g_deletes = &deletes;
  DestroyWindow(a);
  g_deletes = nullptr;
  ASSERT_EQ(deletes.size(), 1u) << "a's texture was not deleted";
  EXPECT_EQ(deletes[0].names, std::vector<GLuint>{texture_b});
  EXPECT_EQ(deletes[0].current, context_a) << "a's texture was deleted outside a's context";
  EXPECT_EQ(deletes[0].live_contexts, contexts) << "a's texture was deleted after its context";
  EXPECT_EQ(lt::live_gl_contexts(), contexts - 1);
  EXPECT_EQ(lt::live_heap_blocks(), blocks - 1) << "a's record was not freed";
  EXPECT_EQ(lt::live_dcs(), dcs);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(IsTextureIn(b, texture_b)) << "a's destruction deleted a texture of b";
  EXPECT_EQ(ReadTexture(b, texture_b).rgb, BottomFirst(2, 2, kQuadrants));
}

TEST_F(ViewTest, DestroySkipsWhatTheViewDoesNotHold) {
  HWND no_texture = OpenView();
  HWND no_context = OpenView();
  wglDeleteContext(Record(no_context)->hRC);
  Record(no_context)->hRC = NULL;
  const std::size_t contexts = lt::live_gl_contexts(), blocks = lt::live_heap_blocks();
  std::vector<DeleteCall> deletes;
  g_deletes = &deletes;
  DestroyWindow(no_texture);
  DestroyWindow(no_context);
  g_deletes = nullptr;
  EXPECT_TRUE(deletes.empty()) << "a texture was deleted where there was none";
  EXPECT_EQ(lt::live_heap_blocks(), blocks - 2) << "a record was not freed";
  EXPECT_EQ(lt::live_gl_contexts(), contexts - 1);
  EXPECT_EQ(lt::live_dcs(), 0u);
  EXPECT_EQ(ViewCount(), 0u);
}

TEST_F(ViewTest, MessagesAtAViewWithoutRecordAreHarmless) {
  HWND view = OpenView();
  OurDataStructure* data = static_cast<OurDataStructure*>(RemovePropW(view, szRecordProperty));
  ASSERT_NE(data, nullptr);
  SendMessageW(view, WM_TIMER, VIEW_TIMER_ID, 0);
  InvalidateRect(view, NULL, TRUE);
  Pump();
  EXPECT_FALSE(GetUpdateRect(view, NULL, FALSE)) << "the paint was not validated";
  SendMessageW(view, WM_WINDOWPOSCHANGED, 0, 0);
  DestroyWindow(view);
  EXPECT_EQ(data->xrot, 0.0f);
  EXPECT_EQ(lt::live_dcs(), 0u);
  wglDeleteContext(data->hRC);
  HeapFree(GetProcessHeap(), 0, data);
}

}  // namespace

// Sixty-four views, tiled, every timer running, the last one maximised over
// the others: the hidden ones turn but are not drawn; restored, each shows
// at once the angle it has reached.
TEST_F(ViewTest, ViewsHiddenByAMaximisedOneAreNotDrawnAndShowTheirAngleWhenRestored) {
  std::vector<HWND> views;
  for (int i = 0; i < 64; ++i) {
    HWND v = CreateViewWindow();
    ASSERT_NE(v, nullptr);
    views.push_back(v);
    ShowQuadrants(v);
    Activate(v);
    Command(IDM_START_TIMER);
  }
  Command(IDM_TILE);
  Ticks(1);
  HWND top = views.back();
  ShowWindow(top, SW_MAXIMIZE);
  Pump();
  std::vector<std::uint64_t> serial;
  std::vector<float> angle;
  for (HWND v : views) {
    serial.push_back(lumette::window_of(v)->front.serial);
    angle.push_back(Record(v)->xrot);
  }

  Ticks(10);
  for (std::size_t i = 0; i + 1 < views.size(); ++i) {
    EXPECT_EQ(Record(views[i])->xrot, angle[i] + 10.0f) << "view " << i << " stopped turning";
    EXPECT_EQ(lumette::window_of(views[i])->front.serial, serial[i]) << "hidden view " << i << " was drawn";
  }
  EXPECT_EQ(lumette::window_of(top)->front.serial, serial.back() + 10);

  // Restored: every view paints before any further tick, at its angle now.
  ShowWindow(top, SW_RESTORE);
  Pump();
  for (std::size_t i = 0; i + 1 < views.size(); ++i) {
    SCOPED_TRACE("view " + std::to_string(i));
    lumette::FrontImage& img = lumette::window_of(views[i])->front;
    img.settle();
    ASSERT_EQ(img.serial, serial[i] + 1) << "not painted at once";
    const std::vector<std::uint32_t> shown(img.pixels.begin(), img.pixels.end());
    // Drawn again at the same angle, it must look the same.
    InvalidateRect(views[i], nullptr, TRUE);
    Pump();
    img.settle();
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), img.pixels.begin(), img.pixels.end()))
        << "the view shows another angle than its own";
  }
}
