// The pixel format a view window asks for: a double-buffered RGBA window
// format with 32 bits of colour, 24 of depth and 8 of stencil, in the main
// plane. Its own header, so that whatever else asks for the views' format
// (the tests of the GL layer, the benchmarks) asks for exactly this one.
#pragma once

#include "shell/win32api.h"

inline PIXELFORMATDESCRIPTOR ViewPixelFormat() {
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.cAuxBuffers = 0;
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}
