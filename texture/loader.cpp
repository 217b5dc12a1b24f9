// LoadBitmapTexture: a bitmap file, decoded by the platform's image loader,
// copied out as 24-bit rows bottom row first and uploaded as a texture in
// the view's own context.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <limits>

#include "texture/texture.h"

BOOL BitmapBufferSize(LONG width, LONG height, SIZE_T* bytes) {
  if (width < 0 || height < 0) return FALSE;
  // The block: rows of rowPixels (the width raised to the next multiple of
  // 4) at 4 bytes a pixel. GetDIBits writes 24-bit rows into it, 3 bytes a
  // pixel with each row padded to 4 bytes, which always fit. The size must
  // also fit the header's biSizeImage.
  std::uint64_t q = static_cast<std::uint64_t>(width) >> 2;
  if (q * 4 < static_cast<std::uint64_t>(width)) q = q + 1;
  const std::uint64_t rowPixels = q * 4;
  std::uint64_t size = 0;
  if (__builtin_mul_overflow(rowPixels, static_cast<std::uint64_t>(height), &size) ||
      __builtin_mul_overflow(size, std::uint64_t{4}, &size) || size > std::numeric_limits<DWORD>::max())
    return FALSE;
  *bytes = static_cast<SIZE_T>(size);
  return TRUE;
}

UINT LoadBitmapTexture(LPCWSTR fileName, HWND hWnd, OurDataStructure* data) {
  // Only the view's own context may receive its texture: whatever else is
  // current may belong to another view.
  if (data == NULL || data->hRC == NULL) return 0;

  HDC dc = GetWindowDC(hWnd);
  if (!wglMakeCurrent(dc, data->hRC)) {
    ReleaseDC(hWnd, dc);
    return 0;
  }

  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(NULL), fileName, IMAGE_BITMAP, 0, 0,
                                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (bitmap == NULL) {
    ReleaseDC(hWnd, dc);
    return 0;
  }

  BITMAP BMP = {};
  GetObjectW(bitmap, sizeof(BITMAP), &BMP);

  SIZE_T bytes = 0;
  void* buffer = NULL;
  if (BitmapBufferSize(BMP.bmWidth, BMP.bmHeight, &bytes)) buffer = HeapAlloc(GetProcessHeap(), 0, bytes);
  if (buffer == NULL) {
    ReleaseDC(hWnd, dc);
    DeleteObject(bitmap);
    return 0;
  }

  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = BMP.bmWidth;
  bmi.bmiHeader.biHeight = BMP.bmHeight;  // positive: bottom row first
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(BMP.bmHeight), buffer, &bmi, DIB_RGB_COLORS);

  UINT texture = 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, BMP.bmWidth, BMP.bmHeight, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, buffer);

  HeapFree(GetProcessHeap(), 0, buffer);
  ReleaseDC(hWnd, dc);
  DeleteObject(bitmap);
  return texture;
}
