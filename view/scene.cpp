// DrawScene: the cube of edge 2, five units in front of the eye, every face
// carrying the whole texture.
#include <GL/gl.h>

#include "view/view.h"

namespace {

struct CubeVertex {
  GLfloat s, t;
  GLfloat x, y, z;
};

struct CubeFace {
  GLfloat nx, ny, nz;
  CubeVertex v[4];
};

// Each face counter-clockwise as seen from outside; t = 0 is the first row
// the loader hands to OpenGL, the picture's bottom row, so the picture
// stands upright on the front face.
const CubeFace kFaces[6] = {
    // front
    {0, 0, 1, {{0, 0, -1, -1, 1}, {1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, -1, 1, 1}}},
    // back
    {0, 0, -1, {{1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}, {0, 1, 1, 1, -1}, {0, 0, 1, -1, -1}}},
    // top
    {0, 1, 0, {{0, 1, -1, 1, -1}, {0, 0, -1, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, -1}}},
    // bottom
    {0, -1, 0, {{1, 1, -1, -1, -1}, {0, 1, 1, -1, -1}, {0, 0, 1, -1, 1}, {1, 0, -1, -1, 1}}},
    // right
    {1, 0, 0, {{1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, 1, 1, 1}, {0, 0, 1, -1, 1}}},
    // left
    {-1, 0, 0, {{0, 0, -1, -1, -1}, {1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, -1, 1, -1}}},
};

}  // namespace

void DrawScene(const OurDataStructure* data, HDC dc) {
  // Without a picture there is nothing to show: not even a clear.
  if (data == NULL || data->texture == 0) return;

  wglMakeCurrent(dc, data->hRC);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -5.0f);
  glRotatef(data->xrot, 1.0f, 0.0f, 0.0f);
  glRotatef(data->yrot, 0.0f, 1.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, data->texture);

  glBegin(GL_QUADS);
  for (const CubeFace& face : kFaces) {
    glNormal3f(face.nx, face.ny, face.nz);
    for (const CubeVertex& v : face.v) {
      glTexCoord2f(v.s, v.t);
      glVertex3f(v.x, v.y, v.z);
    }
  }
  glEnd();
}
