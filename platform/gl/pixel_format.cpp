// Pixel formats: ChoosePixelFormat, SetPixelFormat, GetPixelFormat and
// DescribePixelFormat over the display's EGL configs.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include "gl/egl.h"

namespace lumette::gl {
namespace {

// Per-channel bits a request asks for. Without explicit channel sizes,
// cColorBits is RGB in three equal parts or RGBA in four (32 is 8 each).
int wanted_channel(const PIXELFORMATDESCRIPTOR& pfd, BYTE explicit_bits) {
  if (explicit_bits) return explicit_bits;
  const int bits = pfd.cColorBits;
  return bits % 3 == 0 ? bits / 3 : bits / 4;
}

// The 1-based format that meets every minimum of the request with the least
// to spare (colour first, then depth, stencil and alpha); 0 when none does.
// Colour bits in four equal parts (32) ask for RGBA: such a request is
// best met with alpha bits as wide as the other channels, as the
// platform's drivers meet it, though it takes a format without alpha where
// there is no other.
int best_format(const std::vector<PixelFormat>& formats, const PIXELFORMATDESCRIPTOR& pfd) {
  if (pfd.iPixelType != PFD_TYPE_RGBA) return 0;
  if (pfd.dwFlags & (PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI)) return 0;  // no GDI drawing into GL here
  const int red = wanted_channel(pfd, pfd.cRedBits), green = wanted_channel(pfd, pfd.cGreenBits),
            blue = wanted_channel(pfd, pfd.cBlueBits);
  const bool rgba = !pfd.cRedBits && pfd.cColorBits % 3 != 0;
  const int alpha = pfd.cAlphaBits ? pfd.cAlphaBits : rgba ? wanted_channel(pfd, 0) : 0;
  int best = 0;
  std::optional<std::tuple<int, int, int, int>> best_spare;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const PixelFormat& f = formats[i];
    if (f.red < red || f.green < green || f.blue < blue || f.alpha < pfd.cAlphaBits ||
        f.depth < pfd.cDepthBits || f.stencil < pfd.cStencilBits)
      continue;
    const auto spare =
        std::make_tuple((f.red - red) + (f.green - green) + (f.blue - blue), f.depth - pfd.cDepthBits,
                        f.stencil - pfd.cStencilBits, std::abs(f.alpha - alpha));
    if (!best_spare || spare < *best_spare) {
      best_spare = spare;
      best = static_cast<int>(i) + 1;
    }
  }
  return best;
}

PIXELFORMATDESCRIPTOR describe(const PixelFormat& f) {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  // Every format renders off screen and is presented by SwapBuffers, so each
  // is double-buffered in the platform's sense.
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  // Colour buffers here are stored in 16- or 32-bit pixels.
  pfd.cColorBits = f.red + f.green + f.blue + f.alpha <= 16 ? 16 : 32;
  pfd.cRedBits = static_cast<BYTE>(f.red);
  pfd.cGreenBits = static_cast<BYTE>(f.green);
  pfd.cBlueBits = static_cast<BYTE>(f.blue);
  pfd.cAlphaBits = static_cast<BYTE>(f.alpha);
  pfd.cBlueShift = 0;
  pfd.cGreenShift = static_cast<BYTE>(f.blue);
  pfd.cRedShift = static_cast<BYTE>(f.blue + f.green);
  pfd.cAlphaShift = static_cast<BYTE>(f.blue + f.green + f.red);
  pfd.cDepthBits = static_cast<BYTE>(f.depth);
  pfd.cStencilBits = static_cast<BYTE>(f.stencil);
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

Window* window_of_dc(HDC dc) {
  DeviceContext* d = dc_of(dc);
  return d ? window_of(d->window) : nullptr;
}

}  // namespace
}  // namespace lumette::gl

using namespace lumette;

namespace {
// The last request, for the tests.
PIXELFORMATDESCRIPTOR g_last_request{};
}  // namespace

const PIXELFORMATDESCRIPTOR& lumette::gl::last_pixel_format_request() {
  return g_last_request;
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) {
  if (!dc_of(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!pfd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  g_last_request = *pfd;
  gl::Display* display = gl::display();
  const int format = display ? gl::best_format(display->formats(), *pfd) : 0;
  if (!format) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
  return format;
}

// Once per window: a second call succeeds only with the format it already
// has. `pfd` is informational on the platform and ignored here.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) {
  Window* w = gl::window_of_dc(dc);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  gl::Display* display = gl::display();
  if (!display || format < 1 || static_cast<std::size_t>(format) > display->formats().size()) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  if (w->pixel_format) {
    if (w->pixel_format == format) return TRUE;
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  return gl::guarded(FALSE, [&] {
    const gl::PixelFormat& f = display->formats()[static_cast<std::size_t>(format) - 1];
    // The pbuffer itself is made when a context is first made current on
    // the window: a format needs no memory, and a window whose buffers
    // cannot be had yet still gets its format and its contexts.
    auto surface = std::make_unique<gl::ClientSurface>();
    surface->display = gl::state().display;
    surface->pixel_format = format;
    surface->config = f.config;
    surface->alpha_to_fill = f.alpha > 0;
    w->pixel_format = format;
    w->gl_surface = std::move(surface);
    return TRUE;
  });
}

int GetPixelFormat(HDC dc) {
  if (!dc_of(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Window* w = gl::window_of_dc(dc);
  return w ? w->pixel_format : 0;
}

int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* pfd) {
  if (!dc_of(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  gl::Display* display = gl::display();
  const int count = display ? static_cast<int>(display->formats().size()) : 0;
  if (!pfd) return count;
  if (format < 1 || format > count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const PIXELFORMATDESCRIPTOR described =
      gl::describe(display->formats()[static_cast<std::size_t>(format) - 1]);
  std::memcpy(pfd, &described, size < sizeof described ? size : sizeof described);
  return count;
}
