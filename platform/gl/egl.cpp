// The EGL display, its pixel formats and the owners of EGL objects.
#include "gl/egl.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lumette::gl {
namespace {

std::size_t g_live_contexts = 0;

bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

bool forced_off() {
  const char* value = std::getenv("LUMETTE_GL");
  return value && std::strcmp(value, "none") == 0;
}

EGLDisplay surfaceless_display() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_EXT_platform_base") ||
      !has_extension(client, "EGL_MESA_platform_surfaceless"))
    return EGL_NO_DISPLAY;
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return EGL_NO_DISPLAY;
  return get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

EGLDisplay initialise(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  EGLint major = 0, minor = 0;
  return eglInitialize(display, &major, &minor) ? display : EGL_NO_DISPLAY;
}

EGLint attrib(EGLDisplay display, EGLConfig config, EGLint name, EGLint fallback = 0) {
  EGLint value = fallback;
  return eglGetConfigAttrib(display, config, name, &value) ? value : fallback;
}

}  // namespace

std::shared_ptr<Display> Display::open() {
  if (forced_off()) return nullptr;
  // Windows' buffers are large and come and go with their size: the driver's
  // colour and depth buffers, the front images. Blocks from 256 KiB up are
  // mapped on their own and go back to the system when freed; left to its
  // sliding threshold, the C library soon keeps buffers of that size in its
  // heap, and a view closed or made smaller would not give its memory back.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  EGLDisplay display = initialise(surfaceless_display());
  if (display == EGL_NO_DISPLAY) display = initialise(eglGetDisplay(EGL_DEFAULT_DISPLAY));
  if (display == EGL_NO_DISPLAY) return nullptr;
  std::shared_ptr<Display> result(new Display(display));
  if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;  // no desktop OpenGL here
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  result->surfaceless_context_ = has_extension(extensions, "EGL_KHR_surfaceless_context");
  result->create_context_khr_ = has_extension(extensions, "EGL_KHR_create_context");
  result->collect_formats();
  return result;
}

// The EGL display itself is left initialised: terminating it unloads Mesa's
// driver, and what the driver allocated once for the process is then lost
// (LeakSanitizer reports it). Initialising it again later is a no-op.
Display::~Display() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Offers every single-sample, fixed-point RGB config that desktop OpenGL can
// render to a pbuffer with, in the order EGL lists them.
void Display::collect_formats() {
  EGLint count = 0;
  if (!eglGetConfigs(display_, nullptr, 0, &count) || count <= 0) return;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  if (!eglGetConfigs(display_, configs.data(), count, &count)) return;
  configs.resize(static_cast<std::size_t>(count));
  const bool float_formats =
      has_extension(eglQueryString(display_, EGL_EXTENSIONS), "EGL_EXT_pixel_format_float");
  for (EGLConfig config : configs) {
    if (!(attrib(display_, config, EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT)) continue;
    if (!(attrib(display_, config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT)) continue;
    if (attrib(display_, config, EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER) != EGL_RGB_BUFFER) continue;
    if (attrib(display_, config, EGL_SAMPLES) != 0) continue;
    if (attrib(display_, config, EGL_CONFIG_CAVEAT, EGL_NONE) == EGL_NON_CONFORMANT_CONFIG) continue;
    if (float_formats && attrib(display_, config, EGL_COLOR_COMPONENT_TYPE_EXT,
                                EGL_COLOR_COMPONENT_TYPE_FIXED_EXT) != EGL_COLOR_COMPONENT_TYPE_FIXED_EXT)
      continue;
    PixelFormat f;
    f.config = config;
    f.red = attrib(display_, config, EGL_RED_SIZE);
    f.green = attrib(display_, config, EGL_GREEN_SIZE);
    f.blue = attrib(display_, config, EGL_BLUE_SIZE);
    f.alpha = attrib(display_, config, EGL_ALPHA_SIZE);
    f.depth = attrib(display_, config, EGL_DEPTH_SIZE);
    f.stencil = attrib(display_, config, EGL_STENCIL_SIZE);
    if (f.red <= 0 || f.green <= 0 || f.blue <= 0) continue;
    formats_.push_back(f);
  }
}

bool has_gl_extension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

EGLContext create_egl_context(const Display& display, EGLConfig config) {
  eglBindAPI(EGL_OPENGL_API);  // per thread; someone else may have bound another API
  if (display.create_context_khr()) {
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR, EGL_NONE};
    EGLContext context = eglCreateContext(display.handle(), config, EGL_NO_CONTEXT, compatibility);
    if (context != EGL_NO_CONTEXT) return context;
  }
  return eglCreateContext(display.handle(), config, EGL_NO_CONTEXT, nullptr);
}

EglContext::EglContext(std::shared_ptr<Display> display, EGLContext context)
    : display_(std::move(display)), context_(context) {
  ++g_live_contexts;
}

EglContext::~EglContext() {
  if (eglGetCurrentContext() == context_)
    eglMakeCurrent(display_->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_->handle(), context_);
  --g_live_contexts;
}

std::size_t EglContext::live() {
  return g_live_contexts;
}

EglSurface::EglSurface(std::shared_ptr<Display> display, EGLSurface surface)
    : display_(std::move(display)), surface_(surface) {}

EglSurface::~EglSurface() {
  eglDestroySurface(display_->handle(), surface_);
}

std::unique_ptr<EglSurface> make_pbuffer(const std::shared_ptr<Display>& display, EGLConfig config, int width,
                                         int height) {
  const EGLint attributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT, height > 0 ? height : 1,
                               EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display->handle(), config, attributes);
  if (surface == EGL_NO_SURFACE) return nullptr;
  return std::make_unique<EglSurface>(display, surface);
}

GlContext::~GlContext() {
  if (state().context == handle) release_current();
}

ClientSurface::ClientSurface() {
  ++state().surfaces;
}

ClientSurface::~ClientSurface() {
  State& s = state();
  if (s.surface == this) {
    // The window goes while its surface is current. As on the platform, the
    // context stays current, now drawing nowhere.
    auto* context = from_handle<GlContext>(s.context);
    if (context && display->surfaceless_context() &&
        eglMakeCurrent(display->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, context->egl->handle())) {
      s.surface = nullptr;
    } else {
      release_current();
    }
  }
  // The last window with a surface goes: what the driver took for it goes
  // back to the system.
  if (--s.surfaces == 0) malloc_trim(0);
}

State::State() = default;
State::~State() = default;

// Never destroyed: objects of the handle table may be destroyed as late as
// the process's own exit and still need it. The display it holds goes with
// the exit.
State& state() {
  static State* s = new State;
  return *s;
}

Display* display() {
  State& s = state();
  if (!s.tried) {
    try {
      s.display = Display::open();
      s.tried = true;
    } catch (...) {
      s.display.reset();  // out of memory: the next call tries again
    }
  }
  return s.display.get();
}

void release_current() {
  State& s = state();
  if (s.context) eglMakeCurrent(s.context_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  s.context = nullptr;
  s.context_display = EGL_NO_DISPLAY;
  s.dc = nullptr;
  s.surface = nullptr;
}

}  // namespace lumette::gl
