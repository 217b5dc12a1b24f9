// lumette_probe: tells the Wine test what Lumette's windows are, asked from
// inside the same Windows session (a separate process, as a screen reader
// would ask). Prints one line of NAME=VALUE pairs:
//   frame=1|0            a top-level window titled "Lumette Example"
//   foreground=1|0       it is the foreground window
//   enabled=1|0          it takes input (not while a modal dialog is up)
//   client=W,H           its MDI client's size
//   views=N active=K     the MDI children, numbered in the order of their
//                        window-list identifiers; K is the active one, 0 none
//   idK=ID rectK=L,T,R,B sizeK=W,H
//                        child K's identifier, its outer rectangle in the MDI
//                        client's coordinates, and its client area's size
//   dialog=1|0 dialog_owner=1|0
//                        a visible window titled "BMP FILE TO LOAD", and
//                        whether the frame owns it
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Child {
  HWND hwnd;
  LONG_PTR id;
  RECT rect;
  RECT client;
};

// Messages to another process's window may wait on it; a program that no
// longer answers must not hang the probe.
LRESULT Ask(HWND hwnd, UINT message) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, message, 0, 0, SMTO_ABORTIFHUNG, 2000, &result)) return 0;
  return static_cast<LRESULT>(result);
}

}  // namespace

int main() {
  HWND frame = FindWindowW(NULL, L"Lumette Example");
  std::printf("frame=%d", frame != NULL);
  if (frame == NULL) {
    std::printf("\n");
    return 0;
  }
  std::printf(" foreground=%d enabled=%d", GetForegroundWindow() == frame, IsWindowEnabled(frame) ? 1 : 0);

  HWND client = FindWindowExW(frame, NULL, L"MDIClient", NULL);
  RECT area = {};
  if (client != NULL) GetClientRect(client, &area);
  std::printf(" client=%ld,%ld", area.right, area.bottom);

  std::vector<Child> children;
  for (HWND w = client != NULL ? GetWindow(client, GW_CHILD) : NULL; w != NULL;
       w = GetWindow(w, GW_HWNDNEXT)) {
    Child c = {w, GetWindowLongPtrW(w, GWLP_ID), {}, {}};
    GetWindowRect(w, &c.rect);
    MapWindowPoints(HWND_DESKTOP, client, reinterpret_cast<POINT*>(&c.rect), 2);
    GetClientRect(w, &c.client);
    children.push_back(c);
  }
  std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.id < b.id; });

  HWND active = reinterpret_cast<HWND>(client != NULL ? Ask(client, WM_MDIGETACTIVE) : 0);
  int activeIndex = 0;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].hwnd == active) activeIndex = static_cast<int>(i) + 1;
  std::printf(" views=%zu active=%d", children.size(), activeIndex);
  for (size_t i = 0; i < children.size(); ++i) {
    const Child& c = children[i];
    std::printf(" id%zu=%lld rect%zu=%ld,%ld,%ld,%ld size%zu=%ld,%ld", i + 1, static_cast<long long>(c.id),
                i + 1, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, i + 1, c.client.right,
                c.client.bottom);
  }

  HWND dialog = FindWindowW(NULL, L"BMP FILE TO LOAD");
  const bool shown = dialog != NULL && IsWindowVisible(dialog);
  std::printf(" dialog=%d dialog_owner=%d\n", shown ? 1 : 0, shown && GetWindow(dialog, GW_OWNER) == frame);
  return 0;
}
