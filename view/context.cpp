// A view window's rendering context, its projection, and the scene drawn
// in it.
#include <GL/gl.h>
#include <GL/glu.h>

#include "view/cube.h"
#include "view/pixel_format.h"
#include "view/view.h"

HGLRC CreateViewContext(HWND hWnd) {
  PIXELFORMATDESCRIPTOR pfd = ViewPixelFormat();
  HGLRC context = NULL;
  HDC dc = GetDC(hWnd);
  int format = ChoosePixelFormat(dc, &pfd);
  if (SetPixelFormat(dc, format, &pfd)) {
    context = wglCreateContext(dc);
    if (context != NULL) {
      wglMakeCurrent(dc, context);
      SetCubeState();
    }
  }
  ReleaseDC(hWnd, dc);
  return context;
}

void ResizeView(HWND hWnd) {
  OurDataStructure* data = GetViewRecord(hWnd);
  if (data == NULL) return;

  HDC dc = GetWindowDC(hWnd);
  // The outer rectangle, caption and borders included: the viewport's lower
  // left corner is the client area's, and what lies past its top and right
  // edges is simply not seen.
  RECT r = {};
  GetWindowRect(hWnd, &r);
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  if (height == 0) height = 1;

  wglMakeCurrent(dc, data->hRC);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const GLfloat aspect = static_cast<GLfloat>(width) / static_cast<GLfloat>(height);
  gluPerspective(45.0, aspect, 0.1f, 100.0);
  // The cube scene draws with the model-view matrix current.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ReleaseDC(hWnd, dc);
}

void DrawScene(const OurDataStructure* data, HDC dc) {
  // Without a picture there is nothing to show: not even a clear.
  if (data == NULL || data->texture == 0) return;

  wglMakeCurrent(dc, data->hRC);
  DrawCube(data->texture, data->xrot, data->yrot);
}
