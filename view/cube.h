// The cube scene's drawing, apart from any window: plain OpenGL 1.1, so that
// the benchmarks and their plain Qt peer draw the program's own cube.
#pragma once

#include <GL/gl.h>

// The fixed state the cube is drawn with, set once in each new context.
void SetCubeState();

// Clears, then draws the cube of edge 2 five units in front of the eye,
// turned by xrot degrees about X and yrot about Y, every face carrying the
// whole texture. Draws with the model-view matrix current, in the current
// context.
void DrawCube(GLuint texture, GLfloat xrot, GLfloat yrot);
