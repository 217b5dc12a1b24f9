// GetOpenFileNameW on the backend's file dialog, and the common controls.
//
// The dialog runs in the core's modal loop (window/modal.h): every other
// window keeps its timers and paints, and a quit message ends the dialog as
// cancelled and is posted again for the outer loop.
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <string>

#include "dialogs/file_dialog.h"
#include "runtime/filename.h"
#include "window/backend.h"
#include "window/modal.h"

namespace lumette {
namespace {

// CommDlgExtendedError's answer: why the last GetOpenFileNameW failed.
DWORD g_last_dialog_error = 0;

// The size of the record before the fields added in later versions of the
// platform (pvReserved, dwReserved, FlagsEx): callers may pass either.
constexpr std::size_t kOldRecordSize = offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(LPCWSTR);

std::u16string bounded_string(const WCHAR* s, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && s[n]) ++n;
  return std::u16string(s, n);
}

std::u16string string_at(const WCHAR* s) {
  return s ? std::u16string(s) : std::u16string();
}

// "desc\0pattern\0desc\0pattern\0\0": pairs until an empty description.
std::vector<std::pair<std::u16string, std::u16string>> parse_filters(const WCHAR* p) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  if (!p) return out;
  while (*p) {
    std::u16string description(p);
    p += description.size() + 1;
    if (!*p) break;  // a description without a pattern ends the list
    std::u16string pattern(p);
    p += pattern.size() + 1;
    out.emplace_back(std::move(description), std::move(pattern));
  }
  return out;
}

std::u16string filter_block(const WCHAR* p) {
  std::u16string out;
  if (!p) return out;
  for (;;) {
    const std::u16string s(p);
    out.append(s).push_back(u'\0');
    if (s.empty()) return out;
    p += s.size() + 1;
  }
}

FileDialogRequest request_from(const OPENFILENAMEW& ofn) {
  FileDialogRequest r;
  r.owner = ofn.hwndOwner;
  r.title = ofn.lpstrTitle ? string_at(ofn.lpstrTitle) : u"Open";
  r.filters = parse_filters(ofn.lpstrFilter);
  r.filter_block = filter_block(ofn.lpstrFilter);
  r.filter_index = static_cast<int>(ofn.nFilterIndex);
  if (r.filter_index < 1 || r.filter_index > static_cast<int>(r.filters.size())) r.filter_index = 1;
  r.initial_name = bounded_string(ofn.lpstrFile, ofn.nMaxFile);
  if (ofn.lpstrInitialDir) r.initial_dir = fs_from_utf16(ofn.lpstrInitialDir);
  // A name with a folder in it opens the dialog in that folder.
  if (const auto slash = r.initial_name.rfind(u'/'); slash != std::u16string::npos) {
    r.initial_dir = fs_from_utf16(std::u16string_view(r.initial_name).substr(0, slash == 0 ? 1 : slash));
    r.initial_name.erase(0, slash + 1);
  }
  if (ofn.lpstrDefExt) {
    r.default_ext = string_at(ofn.lpstrDefExt);
    if (!r.default_ext.empty() && r.default_ext[0] == u'.') r.default_ext.erase(0, 1);
  }
  r.flags = ofn.Flags;
  return r;
}

std::string absolute(std::string path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return path;
  cwd.resize(cwd.find('\0'));
  if (cwd.back() != '/') cwd.push_back('/');
  return cwd + path;
}

struct DialogWait : ModalWait {
  FileDialogResult result;
};

// Writes what the user chose into the caller's record, in the platform's
// order: the path, then the title (so a caller that passes one buffer as
// both ends up with the title).
BOOL deliver(OPENFILENAMEW& ofn, const FileDialogResult& result) {
  const std::string path = absolute(result.path);
  const std::u16string full = utf16_from_fs(path);
  if (full.size() + 1 > ofn.nMaxFile) {
    // The platform leaves the size the name needs in the first character.
    if (ofn.nMaxFile >= 1 && full.size() + 1 <= 0xFFFF)
      ofn.lpstrFile[0] = static_cast<WCHAR>(full.size() + 1);
    g_last_dialog_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  full.copy(ofn.lpstrFile, full.size());
  ofn.lpstrFile[full.size()] = 0;

  const std::size_t slash = full.rfind(u'/');
  const std::size_t title_at = slash == std::u16string::npos ? 0 : slash + 1;
  const std::u16string title = full.substr(title_at);
  const std::size_t dot = title.rfind(u'.');
  ofn.nFileOffset = static_cast<WORD>(title_at);
  ofn.nFileExtension = static_cast<WORD>(dot == std::u16string::npos ? full.size() : title_at + dot + 1);

  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
    // A title that does not fit is left out rather than cut short.
    if (title.size() + 1 <= ofn.nMaxFileTitle) {
      title.copy(ofn.lpstrFileTitle, title.size());
      ofn.lpstrFileTitle[title.size()] = 0;
    } else {
      ofn.lpstrFileTitle[0] = 0;
    }
  }
  ofn.nFilterIndex = static_cast<DWORD>(result.filter_index);
  if (!(ofn.Flags & OFN_NOCHANGEDIR)) {
    const std::size_t cut = path.rfind('/');
    const std::string folder = cut == 0 ? std::string("/") : path.substr(0, cut);
    if (chdir(folder.c_str()) != 0) {
      // The choice stands; the caller finds the file by its full path.
    }
  }
  return TRUE;
}

}  // namespace
}  // namespace lumette

using namespace lumette;

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) {
  g_last_dialog_error = 0;
  if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != kOldRecordSize)) {
    g_last_dialog_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0 || (ofn->hwndOwner && !IsWindow(ofn->hwndOwner))) {
    g_last_dialog_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  const FileDialogRequest request = request_from(*ofn);
  auto wait = std::make_shared<DialogWait>();
  const bool shown = backend().begin_file_dialog(request, [wait](const FileDialogResult& result) {
    if (wait->answer()) wait->result = result;
  });
  if (!shown) {
    g_last_dialog_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (!wait->run(ofn->hwndOwner, request.control->close)) return FALSE;
  if (!wait->result.ok) return FALSE;  // cancelled: nothing changes
  if (wait->result.path.empty()) {
    g_last_dialog_error = FNERR_INVALIDFILENAME;
    return FALSE;
  }
  return deliver(*ofn, wait->result);
}

void lumette::dialogs::reset() {
  g_last_dialog_error = 0;
}

DWORD CommDlgExtendedError() {
  return g_last_dialog_error;
}

void InitCommonControls() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  // The toolkit's controls need no registration; only the record is checked.
  return icc && icc->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
