// The MDI client's scroll bars. As on the platform, they show when children
// reach past the client area (not while one is maximised), each as the
// window's style allows (WS_HSCROLL, WS_VSCROLL), and take their room from
// it; their range runs from the children's far edges, value 0 being where
// they are now. Scrolling moves the children, through the core, so each
// gets its WM_MOVE; the range is then measured again.
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "qt/desktop.h"
#include "window/core.h"

namespace lumette::qt {

void MdiArea::make_scroll_bars() {
  for (int axis : {0, 1}) {
    auto* bar = new QScrollBar(axis == 0 ? Qt::Horizontal : Qt::Vertical, this);
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, [this, axis](int value) { scrolled(axis, value); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { update_scroll_bars(); });
    bars_[axis] = bar;
  }
}

void MdiArea::update_scroll_bars() {
  Window* w = window_of(hwnd_);
  if (!w || !w->mdi || scrolling_) return;
  if (!bars_[0]) make_scroll_bars();
  if (bars_[0]->isSliderDown() || bars_[1]->isSliderDown()) return;  // measured when let go
  // Where the children reach, in the viewport's coordinates.
  QRect reach;
  bool maximized = false;
  for (const Window* c : w->children)
    if (c->is_mdi_child() && c->visible()) {
      reach |= to_qrect(c->rect);
      maximized = maximized || c->show_state == ShowState::maximized;
    }
  const int bar_height = bars_[0]->sizeHint().height(), bar_width = bars_[1]->sizeHint().width();
  bool shown[2] = {false, false};
  int room_w = 0, room_h = 0;
  if (!maximized && !reach.isNull())
    for (int pass = 0; pass < 2; ++pass) {  // one bar can make the other needed
      room_w = width() - (shown[1] ? bar_width : 0);
      room_h = height() - (shown[0] ? bar_height : 0);
      shown[0] = (w->style & WS_HSCROLL) && (reach.left() < 0 || reach.right() + 1 > room_w);
      shown[1] = (w->style & WS_VSCROLL) && (reach.top() < 0 || reach.bottom() + 1 > room_h);
    }
  room_w = std::max(0, width() - (shown[1] ? bar_width : 0));
  room_h = std::max(0, height() - (shown[0] ? bar_height : 0));
  const int low[2] = {reach.left(), reach.top()}, high[2] = {reach.right() + 1, reach.bottom() + 1};
  const int page[2] = {room_w, room_h};
  const QRect place[2] = {QRect(0, room_h, room_w, bar_height), QRect(room_w, 0, bar_width, room_h)};
  for (int axis : {0, 1}) {
    QScrollBar* bar = bars_[axis];
    const QSignalBlocker quiet(bar);
    shown_value_[axis] = 0;
    if (!shown[axis]) {
      bar->hide();
      continue;
    }
    bar->setRange(std::min(0, low[axis]), std::max(0, high[axis] - page[axis]));
    bar->setPageStep(std::max(1, page[axis]));
    bar->setSingleStep(std::max(1, page[axis] / 10));
    bar->setValue(0);
    bar->setGeometry(place[axis]);
    bar->show();
    bar->raise();
  }
  const QMargins margins(0, 0, shown[1] ? bar_width : 0, shown[0] ? bar_height : 0);
  if (viewportMargins() != margins) setViewportMargins(margins);
}

void MdiArea::scrolled(int axis, int value) {
  const int delta = value - shown_value_[axis];
  shown_value_[axis] = value;
  Window* w = window_of(hwnd_);
  if (!w || delta == 0 || backend_state().syncing) return;
  const int d = to_device(delta);
  std::vector<HWND> children;
  for (const Window* c : w->children)
    if (c->is_mdi_child() && c->visible()) children.push_back(c->handle);
  {
    scrolling_ = true;
    Reporting rep;
    for (HWND h : children)
      if (const Window* c = window_of(h)) {
        const int dx = axis == 0 ? d : 0, dy = axis == 1 ? d : 0;
        const RECT& r = c->rect;
        core::user_set_rect(h, RECT{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy});
      }
    scrolling_ = false;
  }
  update_scroll_bars();
}

}  // namespace lumette::qt
