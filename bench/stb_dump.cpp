// stb_dump FILE.bmp > picture.ppm: what bmpdump does, with stb_image as the
// decoder: the whole-process reference for make bench's decode figures.
#include <cstdio>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stb_dump FILE.bmp > picture.ppm\n");
    return 2;
  }
  int w = 0, h = 0, n = 0;
  // Asking for 3 channels gives packed RGB whatever the file holds, top row first and without row
  // padding, which is the layout P6 takes, so the buffer goes out unchanged.
  stbi_uc* pixels = stbi_load(argv[1], &w, &h, &n, 3);
  if (!pixels) {
    std::fprintf(stderr, "stb_dump: %s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }
  std::printf("P6\n%d %d\n255\n", w, h);
  // Widened before multiplying, so the product is not computed in int; 64 x 64 gives 12288 bytes.
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  // The flush makes a write error on still-buffered bytes show in the exit status.
  const bool ok = std::fwrite(pixels, 1, bytes, stdout) == bytes && std::fflush(stdout) == 0;
  stbi_image_free(pixels);
  return ok ? 0 : 1;
}
