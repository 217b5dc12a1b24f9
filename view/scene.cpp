// The cube of edge 2, five units in front of the eye, every face carrying
// the whole texture (DrawScene draws it into a view window).
#include "view/cube.h"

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

void SetCubeState() {
  // Set once for the life of the context: texturing and the depth test stay
  // on, lighting and culling stay off.
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void DrawCube(GLuint texture, GLfloat xrot, GLfloat yrot) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -5.0f);
  glRotatef(xrot, 1.0f, 0.0f, 0.0f);
  glRotatef(yrot, 0.0f, 1.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, texture);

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
