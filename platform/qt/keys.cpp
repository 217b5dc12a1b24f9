// Qt key events as the platform's key messages: virtual-key codes, the
// key-data bits of lParam and the state of Ctrl, Shift and Alt.
#include <QGuiApplication>
#include <QKeyEvent>

#include "qt/desktop.h"
#include "window/core.h"

namespace lumette::qt {
namespace {

// Virtual-key codes beyond those in win32.h (the platform's values).
enum : UINT {
  vk_back = 0x08,
  vk_pause = 0x13,
  vk_capital = 0x14,
  vk_prior = 0x21,
  vk_next = 0x22,
  vk_end = 0x23,
  vk_home = 0x24,
  vk_snapshot = 0x2C,
  vk_insert = 0x2D,
  vk_delete = 0x2E,
  vk_lwin = 0x5B,
  vk_apps = 0x5D,
  vk_numpad0 = 0x60,
  vk_multiply = 0x6A,
  vk_add = 0x6B,
  vk_subtract = 0x6D,
  vk_decimal = 0x6E,
  vk_divide = 0x6F,
  vk_numlock = 0x90,
  vk_scroll = 0x91,
  vk_oem_1 = 0xBA,       // ;:
  vk_oem_plus = 0xBB,    // =+
  vk_oem_comma = 0xBC,   // ,<
  vk_oem_minus = 0xBD,   // -_
  vk_oem_period = 0xBE,  // .>
  vk_oem_2 = 0xBF,       // /?
  vk_oem_3 = 0xC0,       // `~
  vk_oem_4 = 0xDB,       // [{
  vk_oem_5 = 0xDC,       // \|
  vk_oem_6 = 0xDD,       // ]}
  vk_oem_7 = 0xDE,       // '"
};

// The default vk of 0 means the key has no mapping, and post_key_event tests for exactly that. The
// extended flag ends up as bit 24 of lParam, which separates keys that share a code.
struct Mapped {
  UINT vk = 0;
  bool extended = false;
};

// Keys are named after the key of a US layout that makes the character;
// a shifted digit is still its digit key.
Mapped virtual_key(const QKeyEvent& e) {
  const int k = e.key();
  const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
  // Qt reports the same key value for a letter whether or not Shift is held, so the case never
  // matters here.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return {UINT('A' + (k - Qt::Key_A))};
  // The keypad modifier picks the range: 7 on the keypad gives 0x60 + 7 = 0x67, 7 on the main row
  // gives '7' = 0x37.
  if (k >= Qt::Key_0 && k <= Qt::Key_9)
    return {keypad ? vk_numpad0 + UINT(k - Qt::Key_0) : UINT('0' + (k - Qt::Key_0))};
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return {UINT(VK_F1 + (k - Qt::Key_F1))};
  // Arrows, Home, Delete and the like exist twice, with the same code. The separate block counts
  // as extended, the numeric keypad's copies do not.
  const bool nav_extended = !keypad;
  switch (k) {
    case Qt::Key_Tab:
    // Qt turns Shift+Tab into a key of its own. Here it is Tab again, and Shift travels in the key
    // state.
    case Qt::Key_Backtab:
      return {VK_TAB};
    case Qt::Key_Return:
      return {VK_RETURN};
    // Qt's Enter is the keypad's key. It shares VK_RETURN with the main one, so only the extended
    // flag tells them apart.
    case Qt::Key_Enter:
      return {VK_RETURN, true};
    case Qt::Key_Escape:
      return {VK_ESCAPE};
    case Qt::Key_Space:
      return {VK_SPACE};
    case Qt::Key_Backspace:
      return {vk_back};
    case Qt::Key_Delete:
      return {vk_delete, nav_extended};
    case Qt::Key_Insert:
      return {vk_insert, nav_extended};
    case Qt::Key_Home:
      return {vk_home, nav_extended};
    case Qt::Key_End:
      return {vk_end, nav_extended};
    case Qt::Key_PageUp:
      return {vk_prior, nav_extended};
    case Qt::Key_PageDown:
      return {vk_next, nav_extended};
    case Qt::Key_Left:
      return {VK_LEFT, nav_extended};
    case Qt::Key_Up:
      return {VK_UP, nav_extended};
    case Qt::Key_Right:
      return {VK_RIGHT, nav_extended};
    case Qt::Key_Down:
      return {VK_DOWN, nav_extended};
    case Qt::Key_Shift:
      return {VK_SHIFT};
    case Qt::Key_Control:
      return {VK_CONTROL};
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return {VK_MENU};
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
      return {vk_lwin, true};
    case Qt::Key_Menu:
      return {vk_apps, true};
    case Qt::Key_CapsLock:
      return {vk_capital};
    case Qt::Key_NumLock:
      return {vk_numlock, true};
    case Qt::Key_ScrollLock:
      return {vk_scroll};
    case Qt::Key_Pause:
      return {vk_pause};
    case Qt::Key_Print:
      return {vk_snapshot, true};
    // Folding shifted characters onto their digit also keeps press and release paired: Shift+1
    // goes down as '!', and if Shift is let go first the key comes up as '1', yet both use the
    // same keys_down entry.
    case Qt::Key_Exclam:
      return {'1'};
    case Qt::Key_At:
      return {'2'};
    case Qt::Key_NumberSign:
      return {'3'};
    case Qt::Key_Dollar:
      return {'4'};
    case Qt::Key_Percent:
      return {'5'};
    case Qt::Key_AsciiCircum:
      return {'6'};
    case Qt::Key_Ampersand:
      return {'7'};
    case Qt::Key_Asterisk:
      return {keypad ? vk_multiply : UINT('8')};
    case Qt::Key_ParenLeft:
      return {'9'};
    case Qt::Key_ParenRight:
      return {'0'};
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return {vk_oem_1};
    case Qt::Key_Equal:
      return {vk_oem_plus};
    case Qt::Key_Plus:
      return {keypad ? vk_add : vk_oem_plus};
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return {vk_oem_comma};
    case Qt::Key_Minus:
      return {keypad ? vk_subtract : vk_oem_minus};
    case Qt::Key_Underscore:
      return {vk_oem_minus};
    case Qt::Key_Period:
      return {keypad ? vk_decimal : vk_oem_period};
    case Qt::Key_Greater:
      return {vk_oem_period};
    case Qt::Key_Slash:
      // Here the keypad's key is the extended one, the reverse of the navigation keys.
      return {keypad ? vk_divide : vk_oem_2, keypad};
    case Qt::Key_Question:
      return {vk_oem_2};
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return {vk_oem_3};
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return {vk_oem_4};
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return {vk_oem_5};
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return {vk_oem_6};
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return {vk_oem_7};
    default:
      return {};
  }
}

// X11 and Wayland key codes are the kernel's plus 8; the kernel's codes are
// the PC scan codes for the keys that have one.
UINT scan_code(const QKeyEvent& e) {
  const QString platform = QGuiApplication::platformName();
  // On other platforms the native code need not follow this numbering, so the scan code bits stay
  // 0.
  if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) return 0;
  const quint32 code = e.nativeScanCode();
  // Native code 38 becomes 30 (0x1E). The test keeps the unsigned subtraction from wrapping, and
  // the mask keeps the result within bits 16 to 23, clear of the extended flag in bit 24.
  return code >= 8 ? (code - 8) & 0xFF : 0;
}

}  // namespace

// Returns false, leaving keys_down untouched, when the key has no code or the target window is
// gone. True means the event was dealt with, even if nothing was posted.
bool post_key_event(HWND target, QEvent* event) {
  const auto& e = *static_cast<QKeyEvent*>(event);
  const Mapped m = virtual_key(e);
  if (!m.vk || !window_of(target)) return false;
  const bool down = event->type() == QEvent::KeyPress;
  // A release whose press went elsewhere (a menu mnemonic took it) posts
  // nothing: the application sees whole key strokes only.
  auto& posted_down = backend_state().keys_down;
  if (!down && !posted_down[m.vk]) return true;
  // Recorded for presses and releases alike, so a second release without a new press is dropped by
  // the test above.
  posted_down[m.vk] = down;
  const Qt::KeyboardModifiers mods = e.modifiers();
  core::KeyState keys{(mods & Qt::ControlModifier) != 0, (mods & Qt::ShiftModifier) != 0,
                      (mods & Qt::AltModifier) != 0};
  // A modifier's own event: its state is the one after the event.
  if (m.vk == VK_CONTROL) keys.control = down;
  if (m.vk == VK_SHIFT) keys.shift = down;
  if (m.vk == VK_MENU) keys.alt = down;

  // When Alt itself is released keys.alt is already false, so its code is tested too, and the
  // release still goes out as WM_SYSKEYUP.
  const bool alt_held = keys.alt || (m.vk == VK_MENU);
  // Ctrl together with Alt makes an ordinary key message. F10 is a system key even without Alt.
  const bool sys = (alt_held && !keys.control) || m.vk == VK_F10;
  UINT message;
  if (down)
    message = sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
  else
    message = sys ? WM_SYSKEYUP : WM_KEYUP;

  // The count stays 1, since each auto-repeat event is posted as a message of its own.
  DWORD data = 1;  // repeat count
  data |= scan_code(e) << 16;
  if (m.extended) data |= 1u << 24;
  // F10 alone is a system key with this bit clear, as Alt is not down.
  if (sys && alt_held) data |= 1u << 29;
  if (!down || e.isAutoRepeat()) data |= 1u << 30;  // the key was down before
  // Releasing Alt with scan code 0x38 sets bits 29, 30 and 31, which gives 0xE0380001.
  if (!down) data |= 1u << 31;
  core::post_input(target, message, m.vk, static_cast<LPARAM>(data), keys);
  return true;
}

}  // namespace lumette::qt
