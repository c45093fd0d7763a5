// The headless window system: window classes, the window tree, per-thread message queues, messages
// sent across threads, timers, focus and activation, painting and geometry.
//
// Locking: one lock guards every window, class and queue. It is never held while a window
// procedure, a timer procedure or GDI drawing runs, so a procedure may call any function here.
// Each queue has a condition variable that its thread waits on inside GetMessage and while it waits
// for the answer to a message it sent to another thread.
#include "winsys_internal.h"
#include "controls_internal.h"
#include "wince_clock.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <unordered_map>

namespace winsys {
namespace {

struct Queue;

struct WndClass {
  std::u16string name;
  ATOM atom = 0;
  WNDCLASSW wc{};
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;  // owned top-level windows
  std::vector<HWND> children;  // z-order, top first
  std::shared_ptr<Queue> queue;  // of the thread that created the window
  RECT rect{};  // in the parent's client coordinates; screen coordinates for a top-level window
  std::u16string text;
  LONG_PTR id = 0;  // a child's id is the menu argument of its creation, which is pointer-wide
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::vector<uint8_t> extra;
  bool destroying = false;
  bool needPaint = false;
  bool erase = false;
  RECT update{};  // client coordinates
  bool frameDirty = false;  // the border or a scroll bar must be drawn again
  std::shared_ptr<Bitmap> surface;  // top-level windows only: the whole window rectangle
  ScrollBarState vbar;  // SB_VERT
  ScrollBarState hbar;  // SB_HORZ
};

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  int64_t due;
  TIMERPROC proc;
};

// A posted message. Input from the keyboard and touch drivers is posted without a window: the
// window that takes it is chosen when the thread takes the message (see postInput).
struct Posted {
  MSG msg;
  bool input = false;
  HWND fallback = nullptr;  // input's window when no window has the focus or is active
};

struct Queue {
  DWORD threadId = 0;
  bool alive = true;
  std::condition_variable cv;
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  int inSend = 0;  // depth of sent messages being handled
};

// Never destroyed: threads may still use the window system while the process exits.
std::mutex& g_lock = *new std::mutex;
std::unordered_map<uintptr_t, std::shared_ptr<Window>>& g_windows =
    *new std::unordered_map<uintptr_t, std::shared_ptr<Window>>;
std::vector<HWND>& g_topLevels = *new std::vector<HWND>;  // z-order, top first
std::vector<std::shared_ptr<WndClass>>& g_classes = *new std::vector<std::shared_ptr<WndClass>>;
std::unordered_map<DWORD, std::weak_ptr<Queue>>& g_queues =
    *new std::unordered_map<DWORD, std::weak_ptr<Queue>>;
uintptr_t g_nextWindow = 0x00010000;
ATOM g_nextAtom = 0xC000;
UINT_PTR g_nextThreadTimer = 0x7000;
HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_capture = nullptr;
std::shared_ptr<Bitmap>& g_desktop = *new std::shared_ptr<Bitmap>;

int64_t nowMs() { return static_cast<int64_t>(wince::currentClock().monotonicMs()); }

void failSentLocked(Queue& q);
void removeWindowsOfLocked(const std::shared_ptr<Queue>& q);

// Each thread's queue lives as long as the thread; a thread that ends answers 0 to the messages
// still waiting for it and stops receiving.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    if (!q) return;
    std::lock_guard<std::mutex> lk(g_lock);
    q->alive = false;
    failSentLocked(*q);
    q->timers.clear();
    q->posted.clear();
    g_queues.erase(q->threadId);
    removeWindowsOfLocked(q);
  }
};
thread_local QueueHolder t_queue;

std::shared_ptr<Queue> myQueueLocked() {
  if (!t_queue.q) {
    t_queue.q = std::make_shared<Queue>();
    t_queue.q->threadId = GetCurrentThreadId();
    static bool listening = false;
    if (!listening) {
      // A clock that jumps (a test's fake clock) wakes the loops waiting for a timer.
      listening = true;
      wince::addClockListener(wakeMessageLoops);
    }
    g_queues[t_queue.q->threadId] = t_queue.q;
  }
  return t_queue.q;
}

// The windows of a thread that has ended go with it, children included, so that nothing finds
// them any more. No message reaches them: their thread is gone.
void removeWindowsOfLocked(const std::shared_ptr<Queue>& q) {
  std::vector<HWND> doomed;
  for (auto& [k, w] : g_windows)
    if (w->queue == q) doomed.push_back(w->handle);
  for (size_t i = 0; i < doomed.size(); ++i) {
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(doomed[i]));
    if (it == g_windows.end()) continue;
    for (HWND c : it->second->children) doomed.push_back(c);
  }
  for (HWND h : doomed) {
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_windows.end()) continue;
    Window* w = it->second.get();
    if (w->parent) {
      auto pit = g_windows.find(reinterpret_cast<uintptr_t>(w->parent));
      if (pit != g_windows.end()) {
        auto& ch = pit->second->children;
        ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
      }
    } else {
      g_topLevels.erase(std::remove(g_topLevels.begin(), g_topLevels.end(), h), g_topLevels.end());
    }
    if (g_focus == h) g_focus = nullptr;
    if (g_active == h) {
      g_active = nullptr;
      inputScriptNoteTitle();
    }
    if (g_capture == h) g_capture = nullptr;
    if (w->queue && w->queue != q) {
      auto& ts = w->queue->timers;
      ts.erase(std::remove_if(ts.begin(), ts.end(), [h](const Timer& t) { return t.hwnd == h; }),
               ts.end());
    }
    g_windows.erase(it);
  }
}

void failSentLocked(Queue& q) {
  while (!q.sent.empty()) {
    auto s = q.sent.front();
    q.sent.pop_front();
    s->result = 0;
    s->done = true;
    if (s->sender) s->sender->cv.notify_all();
  }
}

Window* winLocked(HWND h) {
  auto it = g_windows.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_windows.end()) return nullptr;
  return it->second.get();
}

// The classes of the window system itself, registered when first named.
struct BuiltinClass {
  const char16_t* name;
  WNDPROC proc;
  UINT style;
  int background;  // COLOR_ index + 1, 0 for none
  int windowExtra;
};
const BuiltinClass kBuiltinClasses[] = {
    {u"STATIC", staticControlProc, 0, 0, 2 * sizeof(LONG_PTR)},
    {kDialogClass, DefDlgProcW, 0, COLOR_WINDOW + 1, DWLP_USER + sizeof(LONG_PTR)},
    {kPopupMenuClass, popupMenuProc, 0, 0, 0},
    {kMenuBarClass, menuBarProc, 0, 0, 0},
    {WC_EDITW, editControlProc, 0, 0, sizeof(LONG_PTR)},
    {WC_LISTVIEWW, listViewProc, 0, 0, sizeof(LONG_PTR)},
    {DATETIMEPICK_CLASSW, dateTimePickerProc, 0, 0, sizeof(LONG_PTR)},
    {PROGRESS_CLASSW, progressBarProc, 0, 0, sizeof(LONG_PTR)},
};

std::shared_ptr<WndClass> addClassLocked(const std::u16string& name, const WNDCLASSW& wc) {
  auto c = std::make_shared<WndClass>();
  c->name = name;
  c->wc = wc;
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = nullptr;
  c->atom = g_nextAtom++;
  g_classes.push_back(c);
  return c;
}

std::shared_ptr<WndClass> findClassLocked(LPCWSTR name) {
  uintptr_t v = reinterpret_cast<uintptr_t>(name);
  if (v == 0) return nullptr;
  if (v < 0x10000) {
    for (auto& c : g_classes)
      if (c->atom == v) return c;
    return nullptr;
  }
  std::u16string n = toU16(name);
  for (auto& c : g_classes)
    if (equalsNoCase(c->name, n)) return c;
  for (const BuiltinClass& b : kBuiltinClasses) {
    if (!equalsNoCase(b.name, n)) continue;
    WNDCLASSW wc{};
    wc.style = b.style;
    wc.lpfnWndProc = b.proc;
    wc.cbWndExtra = b.windowExtra;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(b.background));
    return addClassLocked(b.name, wc);
  }
  return nullptr;
}

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// How far the client area lies inside the window rectangle: the border and the scroll bars that
// the style asks for (a caption is shown in the task bar, not in the window).
RECT insetLocked(const Window* w) { return frameInsets(w->style); }

int clientWidth(const Window* w) {
  RECT in = insetLocked(w);
  return std::max(0, width(w->rect) - in.left - in.right);
}
int clientHeight(const Window* w) {
  RECT in = insetLocked(w);
  return std::max(0, height(w->rect) - in.top - in.bottom);
}
RECT clientRectLocked(const Window* w) { return {0, 0, clientWidth(w), clientHeight(w)}; }

bool isVisibleLocked(const Window* w) {
  while (w != nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->parent == nullptr) return true;
    w = winLocked(w->parent);
  }
  return false;
}

Window* topLevelLocked(Window* w) {
  while (w != nullptr && w->parent != nullptr) w = winLocked(w->parent);
  return w;
}

// Offset of the window's client origin from the screen.
POINT screenOriginLocked(const Window* w) {
  POINT p{0, 0};
  while (w != nullptr) {
    RECT in = insetLocked(w);
    p.x += w->rect.left + in.left;
    p.y += w->rect.top + in.top;
    w = w->parent ? winLocked(w->parent) : nullptr;
  }
  return p;
}

// Offset of the window rectangle's origin from the screen.
POINT windowOriginLocked(const Window* w) {
  POINT p{w->rect.left, w->rect.top};
  if (w->parent == nullptr) return p;
  if (const Window* parent = winLocked(w->parent)) {
    POINT o = screenOriginLocked(parent);
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

// A rectangle of the window (in screen coordinates) in its top-level window's surface, clipped
// by the client area of every ancestor; empty when the window or an ancestor is hidden.
RECT surfaceClipOfLocked(const Window* w, RECT onScreen) {
  const Window* top = topLevelLocked(const_cast<Window*>(w));
  RECT clip = onScreen;
  for (const Window* a = w->parent ? winLocked(w->parent) : nullptr; a != nullptr;
       a = a->parent ? winLocked(a->parent) : nullptr) {
    POINT ao = screenOriginLocked(a);
    RECT ac{ao.x, ao.y, ao.x + clientWidth(a), ao.y + clientHeight(a)};
    IntersectRect(&clip, &clip, &ac);
  }
  OffsetRect(&clip, -top->rect.left, -top->rect.top);
  if (!isVisibleLocked(w)) SetRectEmpty(&clip);
  return clip;
}

// The client area of the window in its top-level window's surface, clipped by every ancestor;
// `origin` receives the surface position of the client origin.
RECT surfaceClipLocked(const Window* w, POINT* origin) {
  const Window* top = topLevelLocked(const_cast<Window*>(w));
  POINT o = screenOriginLocked(w);
  RECT client{o.x, o.y, o.x + clientWidth(w), o.y + clientHeight(w)};
  RECT clip = surfaceClipOfLocked(w, client);
  if (origin) *origin = {o.x - top->rect.left, o.y - top->rect.top};
  return clip;
}

// Draws the window's border and scroll bars into its top-level surface.
void drawFrameLocked(Window* w) {
  w->frameDirty = false;
  if (frameInsets(w->style).left == 0 && !(w->style & (WS_VSCROLL | WS_HSCROLL))) return;
  Window* top = topLevelLocked(w);
  if (top == nullptr || !top->surface) return;
  POINT o = windowOriginLocked(w);
  RECT onScreen{o.x, o.y, o.x + width(w->rect), o.y + height(w->rect)};
  RECT clip = surfaceClipOfLocked(w, onScreen);
  if (IsRectEmpty(&clip)) return;
  OffsetRect(&onScreen, -top->rect.left, -top->rect.top);
  drawFrame(top->surface, onScreen, clip, w->style, w->vbar, w->hbar);
  noteScreenChanged();
}

void notifyLocked(Window* w) {
  if (w && w->queue) w->queue->cv.notify_all();
}

// Adds a client rectangle to the window's update region (kept as one bounding rectangle) and to
// the visible children it overlaps: painting a parent draws over its children here.
void invalidateLocked(Window* w, const RECT* r, bool erase) {
  RECT client = clientRectLocked(w);
  RECT area;
  if (r == nullptr) {
    area = client;
    w->frameDirty = true;
  } else if (!IntersectRect(&area, r, &client)) {
    return;
  }
  if (w->needPaint) {
    UnionRect(&w->update, &w->update, &area);
  } else {
    w->update = area;
    w->needPaint = true;
  }
  w->erase = w->erase || erase;
  notifyLocked(w);
  for (HWND ch : w->children) {
    Window* c = winLocked(ch);
    if (c == nullptr || !(c->style & WS_VISIBLE)) continue;
    RECT overlap;
    if (!IntersectRect(&overlap, &area, &c->rect)) continue;
    // Painting the parent covers the child's frame too: it is drawn again with the child.
    c->frameDirty = true;
    RECT in = insetLocked(c);
    OffsetRect(&overlap, -c->rect.left - in.left, -c->rect.top - in.top);
    RECT cc = clientRectLocked(c);
    if (IntersectRect(&overlap, &overlap, &cc)) {
      invalidateLocked(c, &overlap, erase);
    } else if (!c->needPaint) {
      // Only the frame was covered: a paint with an empty update area draws it again.
      c->needPaint = true;
      SetRectEmpty(&c->update);
      notifyLocked(c);
    }
  }
}

// Whether a top-level window lies over part of another shown top-level window.
bool coversShownWindowLocked(const Window* w) {
  for (HWND h : g_topLevels) {
    const Window* other = winLocked(h);
    RECT common{};
    if (other != nullptr && other != w && !other->destroying && (other->style & WS_VISIBLE) &&
        IntersectRect(&common, &w->rect, &other->rect)) {
      return true;
    }
  }
  return false;
}

// Invalidates the area a window covers in its parent (or nothing for a top-level window: the
// composed screen has no desktop windows to repaint).
void invalidateParentAreaLocked(Window* w) {
  if (w->parent == nullptr) return;
  if (Window* p = winLocked(w->parent)) invalidateLocked(p, &w->rect, true);
}

LRESULT callProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Handles every message that other threads have sent to this thread's windows. Called with the
// lock held; releases it around each window procedure.
void processSentLocked(const std::shared_ptr<Queue>& q, std::unique_lock<std::mutex>& lk) {
  while (!q->sent.empty()) {
    auto s = q->sent.front();
    q->sent.pop_front();
    bool exists = winLocked(s->hwnd) != nullptr;
    ++q->inSend;
    lk.unlock();
    LRESULT r = exists ? callProc(s->hwnd, s->msg, s->wParam, s->lParam) : 0;
    lk.lock();
    --q->inSend;
    s->result = r;
    s->done = true;
    if (s->sender) s->sender->cv.notify_all();
  }
}

bool matches(const Posted& p, HWND filter, UINT mn, UINT mx) {
  const MSG& m = p.msg;
  // Input for the focus has no window until it is taken: only a look at every window of the
  // thread finds it.
  if (p.input && m.hwnd == nullptr && filter != nullptr) return false;
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd != nullptr) return false;
  } else if (filter != nullptr && m.hwnd != filter) {
    return false;
  }
  if (mn == 0 && mx == 0) return true;
  return m.message >= mn && m.message <= mx;
}

bool inRange(UINT msg, UINT mn, UINT mx) { return (mn == 0 && mx == 0) || (msg >= mn && msg <= mx); }

// A parent paints before its children, and lower siblings before higher ones, so that what is
// on top in the z-order ends up on top in the pixels.
Window* findPaintLocked(const std::shared_ptr<Queue>& q, HWND filter, const std::vector<HWND>& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Window* w = winLocked(*it);
    if (w == nullptr) continue;
    if (w->needPaint && w->queue == q && (filter == nullptr || filter == *it)) return w;
    if (Window* c = findPaintLocked(q, filter, w->children)) return c;
  }
  return nullptr;
}

void fillMsg(MSG* out, HWND h, UINT msg, WPARAM w, LPARAM l) {
  out->hwnd = h;
  out->message = msg;
  out->wParam = w;
  out->lParam = l;
  out->time = static_cast<DWORD>(nowMs());
  out->pt = {0, 0};
}

// One look at the queue: sent messages are handled, then a posted message, input, WM_QUIT, a due
// timer or WM_PAINT is returned, in that order. Returns false when nothing is there;
// `nextDue` receives the earliest timer deadline (or INT64_MAX). Input comes back without its
// window, with *input set and its fallback window in *fallback.
bool lookLocked(const std::shared_ptr<Queue>& q, std::unique_lock<std::mutex>& lk, MSG* out,
                HWND filter, UINT mn, UINT mx, bool remove, int64_t* nextDue, bool* input, HWND* fallback) {
  processSentLocked(q, lk);
  *input = false;
  // As on the platform, messages posted by the program come before the drivers' input: a window
  // that answers a key by posting (a menu bar's hot key) is heard before the keys typed after it.
  for (const bool takeInput : {false, true}) {
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (it->input != takeInput || !matches(*it, filter, mn, mx)) continue;
      *out = it->msg;
      *input = it->input;
      *fallback = it->fallback;
      if (remove) q->posted.erase(it);
      return true;
    }
  }
  if (q->quit) {
    fillMsg(out, nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
    if (remove) q->quit = false;
    return true;
  }
  int64_t now = nowMs();
  *nextDue = INT64_MAX;
  if (inRange(WM_TIMER, mn, mx)) {
    Timer* best = nullptr;
    for (Timer& t : q->timers) {
      if (filter != nullptr && t.hwnd != filter) continue;
      if (best == nullptr || t.due < best->due) best = &t;
    }
    if (best != nullptr && best->due <= now) {
      fillMsg(out, best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
      if (remove) best->due = now + best->elapse;
      return true;
    }
    if (best != nullptr) *nextDue = best->due;
  }
  if (inRange(WM_PAINT, mn, mx) && filter != reinterpret_cast<HWND>(-1)) {
    if (Window* w = findPaintLocked(q, filter, g_topLevels)) {
      fillMsg(out, w->handle, WM_PAINT, 0, 0);
      return true;
    }
  }
  return false;
}

void removeTimersLocked(HWND h) {
  Window* w = winLocked(h);
  if (w == nullptr || !w->queue) return;
  auto& ts = w->queue->timers;
  ts.erase(std::remove_if(ts.begin(), ts.end(), [h](const Timer& t) { return t.hwnd == h; }),
           ts.end());
}

void collectPostOrderLocked(HWND h, std::vector<HWND>& out) {
  Window* w = winLocked(h);
  if (w == nullptr || w->destroying) return;
  w->destroying = true;
  // Owned windows go before their owner, children before their parent.
  for (auto& [k, other] : g_windows)
    if (other->owner == h && !other->destroying) collectPostOrderLocked(other->handle, out);
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) collectPostOrderLocked(c, out);
  out.push_back(h);
}

bool inSubtree(const std::vector<HWND>& list, HWND h) {
  return h != nullptr && std::find(list.begin(), list.end(), h) != list.end();
}

void removeFromList(std::vector<HWND>& list, HWND h) {
  list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

void resizeSurfaceLocked(Window* w) {
  if (w->parent != nullptr) return;
  int cw = std::max(0, width(w->rect)), ch = std::max(0, height(w->rect));
  if (w->surface && w->surface->width == cw && w->surface->height == ch) return;
  auto s = newSurface(cw, ch, 16);
  if (s && w->surface) {
    int cpw = std::min(cw, w->surface->width), cph = std::min(ch, w->surface->height);
    for (int y = 0; y < cph; ++y)
      std::copy_n(w->surface->row(y), cpw * 2, s->row(y));
  }
  w->surface = s;
}

}  // namespace

std::vector<TopLevelView> visibleTopLevels() {
  std::lock_guard<std::mutex> lk(g_lock);
  std::vector<TopLevelView> out;
  if (g_desktop) out.push_back({g_desktop, {0, 0, g_desktop->width, g_desktop->height}, nullptr});
  for (auto it = g_topLevels.rbegin(); it != g_topLevels.rend(); ++it) {
    Window* w = winLocked(*it);
    if (w && (w->style & WS_VISIBLE) && w->surface) {
      out.push_back({w->surface, w->rect, *it, (w->exStyle & WS_EX_TOPMOST) != 0});
    }
  }
  return out;
}

void displayTurned(int oldWidth, int oldHeight) {
  const int width = screenWidth();
  const int height = screenHeight();
  struct Resize {
    HWND hwnd;
    RECT rect;
  };
  std::vector<Resize> resizes;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    const auto edge = [&](LONG y) { return y <= oldHeight - y ? y : height - (oldHeight - y); };
    for (HWND h : g_topLevels) {
      const Window* w = winLocked(h);
      if (w == nullptr || w->destroying || w->rect.left != 0 || w->rect.right != oldWidth) continue;
      const LONG top = edge(w->rect.top);
      resizes.push_back({h, {0, top, width, std::max(top, edge(w->rect.bottom))}});
    }
  }
  for (const Resize& r : resizes) {
    SetWindowPos(r.hwnd, nullptr, r.rect.left, r.rect.top, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
  noteScreenChanged();
}

HWND findLocalTopLevel(const std::u16string& className) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (HWND h : g_topLevels) {
    Window* w = winLocked(h);
    if (w && !w->destroying && equalsNoCase(w->cls->name, className)) return h;
  }
  return nullptr;
}

void wakeMessageLoops() {
  std::lock_guard<std::mutex> lk(g_lock);
  for (auto& [id, wq] : g_queues)
    if (auto q = wq.lock()) q->cv.notify_all();
}

}  // namespace winsys

using namespace winsys;

// ---- Classes ----

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
      wc->cbWndExtra > 4096)
    return 0;
  std::lock_guard<std::mutex> lk(g_lock);
  if (reinterpret_cast<uintptr_t>(wc->lpszClassName) < 0x10000) return 0;
  if (findClassLocked(wc->lpszClassName)) return 0;  // the class already exists
  return addClassLocked(toU16(wc->lpszClassName), *wc)->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto c = findClassLocked(className);
  if (!c) return FALSE;
  for (auto& [k, w] : g_windows)
    if (w->cls == c) return FALSE;
  g_classes.erase(std::find(g_classes.begin(), g_classes.end(), c));
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* wc) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto c = findClassLocked(className);
  if (!c || wc == nullptr) return FALSE;
  *wc = c->wc;
  wc->lpszClassName = className;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int size) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr || name == nullptr || size <= 0) return 0;
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), size - 1);
  std::copy_n(w->cls->name.data(), n, name);
  name[n] = 0;
  return n;
}

// ---- Creation and destruction ----

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto w = std::make_shared<Window>();
  HWND h;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    auto cls = findClassLocked(className);
    if (!cls) return nullptr;
    Window* p = parent ? winLocked(parent) : nullptr;
    if (parent != nullptr && p == nullptr) return nullptr;
    if ((style & WS_CHILD) && p == nullptr) return nullptr;
    bool child = (style & WS_CHILD) != 0;
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) {
      cx = child ? 0 : screenWidth();
      cy = child ? 0 : screenHeight();
    }
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    // Window handles have 32 significant bits, as on 64-bit Windows, so that another process
    // can name them (wince_ipc.cpp); they keep their low bits clear.
    if (g_nextWindow > UINT32_MAX - 4) return nullptr;
    h = reinterpret_cast<HWND>(g_nextWindow);
    g_nextWindow += 4;
    w->handle = h;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->queue = myQueueLocked();
    w->rect = {x, y, x + cx, y + cy};
    w->text = toU16(windowName);
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    if (child) {
      w->parent = parent;
      w->id = reinterpret_cast<LONG_PTR>(menu);
      // A new child goes to the bottom of its siblings' z-order, so creation order is tab order.
      p->children.push_back(h);
    } else {
      w->owner = parent;
      g_topLevels.insert(g_topLevels.begin(), h);
      resizeSurfaceLocked(w.get());
    }
    g_windows[reinterpret_cast<uintptr_t>(h)] = w;
  }
  if (!(style & WS_CHILD)) {
    ipcEnsureListening();
    firstTopLevelCreated();
    inputScriptEnsureStarted(h);
  }
  CREATESTRUCTW cs{param, instance, menu, parent, cy, cx, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  if (callProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> order;
  HWND oldFocus = nullptr, oldActive = nullptr;
  bool lastShown = false;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return FALSE;
    if (w->queue != t_queue.q) return FALSE;  // only the owning thread destroys a window
    if (w->destroying) return TRUE;
    collectPostOrderLocked(hwnd, order);
    if (inSubtree(order, g_focus)) oldFocus = g_focus;
    if (inSubtree(order, g_active)) oldActive = g_active;
    if (w->style & WS_VISIBLE) {
      invalidateParentAreaLocked(w);
      // A shown window it covered (a form under a menu) shows again. The last windows of a
      // program cover none: the screen keeps their picture.
      if (w->parent == nullptr && coversShownWindowLocked(w)) noteScreenChanged();
    }
    lastShown = w->parent == nullptr && (w->style & WS_VISIBLE) &&
                std::none_of(g_topLevels.begin(), g_topLevels.end(), [](HWND h) {
                  const Window* other = winLocked(h);
                  return other != nullptr && !other->destroying && (other->style & WS_VISIBLE);
                });
  }
  // The program's screen as it ends: the last screen it showed, not the empty desktop after it.
  if (lastShown) writeScreenBeforeTheLastWindowGoes();
  if (oldFocus) {
    {
      std::lock_guard<std::mutex> lk(g_lock);
      g_focus = nullptr;
    }
    SendMessageW(oldFocus, WM_KILLFOCUS, 0, 0);
  }
  if (oldActive) {
    {
      std::lock_guard<std::mutex> lk(g_lock);
      g_active = nullptr;
      inputScriptNoteTitle();
    }
    SendMessageW(oldActive, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  }
  for (HWND h : order) callProc(h, WM_DESTROY, 0, 0);
  for (HWND h : order) callProc(h, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> lk(g_lock);
  for (HWND h : order) {
    Window* w = winLocked(h);
    if (w == nullptr) continue;
    removeTimersLocked(h);
    if (w->queue) {
      auto& posted = w->queue->posted;
      posted.erase(std::remove_if(posted.begin(), posted.end(),
                                  [h](const Posted& p) { return !p.input && p.msg.hwnd == h; }),
                   posted.end());
    }
    if (w->parent) {
      if (Window* p = winLocked(w->parent)) removeFromList(p->children, h);
    } else {
      removeFromList(g_topLevels, h);
    }
    if (g_capture == h) g_capture = nullptr;
    g_windows.erase(reinterpret_cast<uintptr_t>(h));
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (ipcIsProxy(hwnd)) return TRUE;
  std::lock_guard<std::mutex> lk(g_lock);
  return winLocked(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  return w != nullptr && isVisibleLocked(w);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  while (w != nullptr && w->parent != nullptr) {
    if (w->parent == parent) return TRUE;
    w = winLocked(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return nullptr;
  return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  Window* p = winLocked(parent);
  if (w == nullptr || w->parent == nullptr || p == nullptr) return nullptr;  // children only
  for (Window* a = p; a != nullptr; a = a->parent ? winLocked(a->parent) : nullptr)
    if (a == w) return nullptr;  // no cycles
  HWND old = w->parent;
  if (Window* op = winLocked(old)) {
    invalidateLocked(op, &w->rect, true);
    removeFromList(op->children, hwnd);
  }
  w->parent = parent;
  p->children.insert(p->children.begin(), hwnd);
  if (w->style & WS_VISIBLE) invalidateLocked(w, nullptr, true);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  const std::vector<HWND>* sib = &g_topLevels;
  if (w->parent) sib = &winLocked(w->parent)->children;
  auto it = std::find(sib->begin(), sib->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    case GW_HWNDNEXT: return (it + 1 == sib->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == sib->begin()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::u16string cls = reinterpret_cast<uintptr_t>(className) >= 0x10000 ? toU16(className) : u"";
  {
    std::lock_guard<std::mutex> lk(g_lock);
    std::shared_ptr<WndClass> atomClass;
    if (className && reinterpret_cast<uintptr_t>(className) < 0x10000)
      atomClass = findClassLocked(className);
    for (HWND h : g_topLevels) {
      Window* w = winLocked(h);
      if (w == nullptr || w->destroying) continue;
      if (className) {
        if (atomClass ? w->cls != atomClass : !equalsNoCase(w->cls->name, cls)) continue;
      }
      if (windowName && w->text != toU16(windowName)) continue;
      return h;
    }
  }
  // Not here: another process may have a window of that class.
  if (!cls.empty() && windowName == nullptr) return ipcFindWindow(cls);
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->queue->threadId;
}

namespace {

// Reads window long `index` into *old and, when `value` is given, replaces it. The 32-bit
// functions (pointerWide false) reach only the 32-bit slots and 32-bit extra bytes; a 32-bit value
// arrives sign-extended. False, with the last error set, when the window or the index is not there.
bool accessWindowLong(HWND hwnd, int index, bool pointerWide, const LONG_PTR* value,
                      LONG_PTR* old) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      DWORD& bits = index == GWL_STYLE ? w->style : w->exStyle;
      *old = static_cast<LONG>(bits);
      // Visibility changes go through ShowWindow; the style bit itself follows the value.
      if (value) {
        DWORD before = bits;
        bits = static_cast<DWORD>(*value);
        // A border or scroll bar that comes or goes changes the client area at once: the whole
        // window is drawn again.
        constexpr DWORD kFrameBits = WS_CAPTION | WS_VSCROLL | WS_HSCROLL;
        if (index == GWL_STYLE && ((before ^ bits) & kFrameBits) && (bits & WS_VISIBLE))
          invalidateLocked(w, nullptr, true);
      }
      return true;
    }
    case GWLP_ID:
      *old = w->id;
      if (value) w->id = *value;
      return true;
    default:
      break;
  }
  if (index < 0) {
    // The pointer slots, reached only pointer-wide; the owner or parent changes through
    // SetParent, not through its slot.
    bool pointerSlot = index == GWLP_WNDPROC || index == GWLP_HINSTANCE ||
                       index == GWLP_HWNDPARENT || index == GWLP_USERDATA;
    if (!pointerSlot || !pointerWide || (value && index == GWLP_HWNDPARENT)) {
      SetLastError(ERROR_INVALID_INDEX);
      return false;
    }
    switch (index) {
      case GWLP_WNDPROC:
        *old = reinterpret_cast<LONG_PTR>(w->proc);
        if (value) w->proc = reinterpret_cast<WNDPROC>(*value);
        break;
      case GWLP_HINSTANCE:
        *old = reinterpret_cast<LONG_PTR>(w->instance);
        if (value) w->instance = reinterpret_cast<HINSTANCE>(*value);
        break;
      case GWLP_HWNDPARENT:
        *old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        break;
      default:
        *old = w->userData;
        if (value) w->userData = *value;
        break;
    }
    return true;
  }
  size_t size = pointerWide ? sizeof(LONG_PTR) : sizeof(LONG);
  if (static_cast<size_t>(index) + size > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  uint8_t* at = w->extra.data() + index;
  if (pointerWide) {
    std::memcpy(old, at, size);
    if (value) std::memcpy(at, value, size);
  } else {
    LONG v;
    std::memcpy(&v, at, size);
    *old = v;
    if (value) {
      v = static_cast<LONG>(*value);
      std::memcpy(at, &v, size);
    }
  }
  return true;
}

}  // namespace

LONG GetWindowLongW(HWND hwnd, int index) {
  LONG_PTR old = 0;
  return accessWindowLong(hwnd, index, false, nullptr, &old) ? static_cast<LONG>(old) : 0;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  LONG_PTR wide = value, old = 0;
  return accessWindowLong(hwnd, index, false, &wide, &old) ? static_cast<LONG>(old) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  LONG_PTR old = 0;
  return accessWindowLong(hwnd, index, true, nullptr, &old) ? old : 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  return accessWindowLong(hwnd, index, true, &value, &old) ? old : 0;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int size) {
  if (text == nullptr || size <= 0) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                       reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND hwnd) {
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(dialog);
  if (w == nullptr) return nullptr;
  for (HWND c : w->children)
    if (Window* cw = winLocked(c); cw && cw->id == id) return c;
  return nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  if (wasDisabled == !enable) return wasDisabled;
  if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  return w != nullptr && !(w->style & WS_DISABLED);
}

// ---- Default handling ----

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        std::lock_guard<std::mutex> lk(g_lock);
        Window* w = winLocked(hwnd);
        if (w == nullptr) return 0;
        brush = w->cls->wc.hbrBackground;
      }
      if (brush == nullptr) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> lk(g_lock);
      Window* w = winLocked(hwnd);
      if (w == nullptr) return FALSE;
      w->text = toU16(reinterpret_cast<LPCWSTR>(lParam));
      // A top-level window's text is the task bar's title while it is active: the screen (and the
      // desktop window's title with it) shows the new one even when nothing is drawn after it.
      if (w->parent == nullptr) noteScreenChanged();
      inputScriptNoteTitle();
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::mutex> lk(g_lock);
      Window* w = winLocked(hwnd);
      LPWSTR out = reinterpret_cast<LPWSTR>(lParam);
      if (w == nullptr || out == nullptr || wParam == 0) return 0;
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::copy_n(w->text.data(), n, out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lk(g_lock);
      Window* w = winLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(hwnd);
      return 0;
    case WM_HELP: {
      HWND parent = GetParent(hwnd);
      if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
        return SendMessageW(parent, WM_HELP, wParam, lParam);
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- Geometry ----

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  bool sized = false, moved = false, activateIt = false;
  RECT client{};
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - r.left, y - r.top);
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + std::max(cx, 0);
      r.bottom = r.top + std::max(cy, 0);
    }
    sized = width(r) != width(w->rect) || height(r) != height(w->rect);
    moved = r.left != w->rect.left || r.top != w->rect.top;
    bool visible = (w->style & WS_VISIBLE) != 0;
    if (visible && (sized || moved) && !(flags & SWP_NOREDRAW)) invalidateParentAreaLocked(w);
    w->rect = r;
    resizeSurfaceLocked(w);
    if (!(flags & SWP_NOZORDER)) {
      std::vector<HWND>& sib = w->parent ? winLocked(w->parent)->children : g_topLevels;
      removeFromList(sib, hwnd);
      auto pos = sib.begin();
      if (after == HWND_BOTTOM) {
        pos = sib.end();
      } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
        auto it = std::find(sib.begin(), sib.end(), after);
        if (it != sib.end()) pos = it + 1;
      }
      sib.insert(pos, hwnd);
      if (visible && w->parent) invalidateLocked(w, nullptr, true);
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) {
      if (visible) invalidateParentAreaLocked(w);
      w->style &= ~WS_VISIBLE;
    }
    if ((w->style & WS_VISIBLE) && (sized || moved || (flags & SWP_SHOWWINDOW)) &&
        !(flags & SWP_NOREDRAW))
      invalidateLocked(w, nullptr, true);
    client = clientRectLocked(w);
    activateIt = !(flags & SWP_NOACTIVATE) && w->parent == nullptr && (w->style & WS_VISIBLE) &&
                 !(w->exStyle & WS_EX_NOACTIVATE);
    if (w->parent == nullptr) noteScreenChanged();
  }
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (sized) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if (activateIt) SetActiveWindow(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  bool was, activateIt = false, deactivate = false, focusLost = false;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
    if (cmd == SW_HIDE) {
      if (!was) return FALSE;
      invalidateParentAreaLocked(w);
      w->style &= ~WS_VISIBLE;
      deactivate = g_active == hwnd;
      for (Window* f = winLocked(g_focus); f != nullptr; f = f->parent ? winLocked(f->parent) : nullptr)
        if (f == w) focusLost = true;
    } else {
      w->style |= WS_VISIBLE;
      if (!was) invalidateLocked(w, nullptr, true);
      activateIt = w->parent == nullptr && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                   cmd != SW_SHOWMINNOACTIVE && !(w->exStyle & WS_EX_NOACTIVATE);
    }
    if (w->parent == nullptr) noteScreenChanged();
  }
  if (was != (cmd != SW_HIDE)) SendMessageW(hwnd, WM_SHOWWINDOW, cmd != SW_HIDE, 0);
  if (focusLost) SetFocus(nullptr);
  if (deactivate) SetActiveWindow(nullptr);
  if (activateIt) SetActiveWindow(hwnd);
  return was;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = clientRectLocked(w);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  POINT o = windowOriginLocked(w);
  *rect = {o.x, o.y, o.x + width(w->rect), o.y + height(w->rect)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  POINT o = screenOriginLocked(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  POINT o = screenOriginLocked(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard<std::mutex> lk(g_lock);
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = winLocked(from);
    if (w == nullptr) return 0;
    a = screenOriginLocked(w);
  }
  if (to) {
    Window* w = winLocked(to);
    if (w == nullptr) return 0;
    b = screenOriginLocked(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

// ---- Focus and activation ----

HWND SetFocus(HWND hwnd) {
  HWND old;
  HWND top = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (hwnd != nullptr) {
      Window* w = winLocked(hwnd);
      if (w == nullptr || (w->style & WS_DISABLED)) return nullptr;
      top = topLevelLocked(w)->handle;
    }
    old = g_focus;
    if (old == hwnd) return old;
  }
  if (top != nullptr && GetActiveWindow() != top) {
    SetActiveWindow(top);
    std::lock_guard<std::mutex> lk(g_lock);
    if (g_focus == hwnd) return old;
  }
  {
    std::lock_guard<std::mutex> lk(g_lock);
    old = g_focus;
    g_focus = hwnd;
  }
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && GetFocus() == hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_focus;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (hwnd != nullptr) {
      Window* w = winLocked(hwnd);
      if (w == nullptr) return nullptr;
      Window* top = topLevelLocked(w);
      hwnd = top->handle;
      removeFromList(g_topLevels, hwnd);
      // Activation raises a window above all but the topmost ones (an open pop-up menu).
      auto pos = g_topLevels.begin();
      if (!(top->exStyle & WS_EX_TOPMOST)) {
        while (pos != g_topLevels.end()) {
          Window* other = winLocked(*pos);
          if (other == nullptr || !(other->exStyle & WS_EX_TOPMOST)) break;
          ++pos;
        }
      }
      g_topLevels.insert(pos, hwnd);
      noteScreenChanged();
    }
    old = g_active;
    if (old == hwnd) return old;
    g_active = hwnd;
    inputScriptNoteTitle();
  }
  if (old) SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
  if (hwnd) SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // The platform lets a caller set the lowest bit to bring the window's most recent owned window
  // forward; handles here keep that bit clear, so it is simply dropped.
  hwnd = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) & ~uintptr_t{1});
  if (ipcIsProxy(hwnd)) return ipcForeground(hwnd);
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_lock);
  HWND old = g_capture;
  g_capture = winLocked(hwnd) ? hwnd : nullptr;
  return old;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_capture;
}

BOOL ReleaseCapture() {
  std::lock_guard<std::mutex> lk(g_lock);
  g_capture = nullptr;
  return TRUE;
}

// ---- Input ----

namespace {

// The window that takes input now: for a key, the active window's menu bar when the bar takes it
// (the soft keys and the keys it overrides, as the keyboard driver delivers them); else the focus
// window, else the active window, else the fallback.
HWND inputTargetNow(UINT message, WPARAM wParam, HWND fallback) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    if (HWND bar = menuBarForKey(static_cast<UINT>(wParam))) return bar;
  }
  if (HWND focus = GetFocus()) return focus;
  if (HWND active = GetActiveWindow()) return active;
  return IsWindow(fallback) ? fallback : nullptr;
}

// Input that a thread takes gets its window now, so that keys typed ahead follow the focus as the
// earlier ones move it (into a dialog or a menu that one of them opened, say). True when the window
// is the thread's own; input for another thread's window goes on to that thread when `forward`,
// and input that no window takes is dropped.
bool routeInput(MSG* m, HWND fallback, bool forward) {
  HWND target = m->hwnd != nullptr ? m->hwnd : inputTargetNow(m->message, m->wParam, fallback);
  m->hwnd = target;
  if (target == nullptr) return false;
  if (isOwnThreadWindow(target)) return true;
  if (forward) PostMessageW(target, m->message, m->wParam, m->lParam);
  return false;
}

}  // namespace

namespace winsys {

BOOL postInput(UINT message, WPARAM wParam, LPARAM lParam, HWND fallback, HWND target) {
  HWND now = target != nullptr ? target : inputTargetNow(message, wParam, fallback);
  if (now == nullptr) return FALSE;
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(now);
  if (w == nullptr || w->destroying || !w->queue || !w->queue->alive) return FALSE;
  Posted p;
  fillMsg(&p.msg, target, message, wParam, lParam);
  p.input = true;
  p.fallback = fallback;
  w->queue->posted.push_back(p);
  w->queue->cv.notify_all();
  return TRUE;
}

}  // namespace winsys

// ---- Messages ----

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT mn, UINT mx, UINT remove) {
  std::unique_lock<std::mutex> lk(g_lock);
  auto q = myQueueLocked();
  const bool taking = (remove & PM_REMOVE) != 0;
  MSG m;
  for (;;) {
    int64_t due;
    bool input;
    HWND fallback;
    if (!lookLocked(q, lk, &m, hwnd, mn, mx, taking, &due, &input, &fallback)) {
      lk.unlock();
      writeScreenIfDue();
      return FALSE;
    }
    if (!input) break;
    lk.unlock();
    const bool mine = routeInput(&m, fallback, taking);
    lk.lock();
    if (mine || !taking) break;
  }
  if (msg) *msg = m;
  return TRUE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT mn, UINT mx) {
  std::unique_lock<std::mutex> lk(g_lock);
  auto q = myQueueLocked();
  MSG m;
  for (;;) {
    int64_t due;
    bool input;
    HWND fallback;
    if (lookLocked(q, lk, &m, hwnd, mn, mx, true, &due, &input, &fallback)) {
      if (!input) break;
      lk.unlock();
      const bool mine = routeInput(&m, fallback, true);
      lk.lock();
      if (mine) break;
      continue;
    }
    wince::WinceClock& clock = wince::currentClock();
    const uint64_t now = clock.monotonicMs();
    const uint64_t screenDue = screenWriteDueMs(now);
    if (screenDue <= now) {
      // The screen is written with the lock let go. A message posted or a timer set meanwhile by
      // another thread woke nobody and may be due before `due`, so the queue is looked at again
      // before the wait: only a look made under the lock the wait lets go of is current. That look
      // may handle a message sent meanwhile that draws (a canvas flushed from another thread), so
      // the screen is written again until a look leaves nothing due behind.
      lk.unlock();
      writeScreenIfDue();
      lk.lock();
      continue;
    }
    // A screen that is due later (the PNG's rate) ends the wait as a timer would.
    const uint64_t wake = std::min(due == INT64_MAX ? wince::kNoDeadline : static_cast<uint64_t>(due),
                                   screenDue == kScreenWriteNever ? wince::kNoDeadline : screenDue);
    clock.waitUntil(lk, q->cv, wake);
  }
  if (msg) *msg = m;
  return m.message != WM_QUIT;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam,
                                             static_cast<DWORD>(nowMs()));
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  return callProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return FALSE;
  if (msg->message == WM_KEYUP) return TRUE;
  // The characters of a US keyboard layout; keys without one (arrows, soft keys) post nothing.
  UINT vk = static_cast<UINT>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  WCHAR c = 0;
  if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE) {
    c = static_cast<WCHAR>(vk);
  } else if (vk >= '0' && vk <= '9') {
    c = shift ? u")!@#$%^&*("[vk - '0'] : static_cast<WCHAR>(vk);
  } else if (vk >= 'A' && vk <= 'Z') {
    c = static_cast<WCHAR>(shift ? vk : vk + 32);
  }
  if (c == 0) return TRUE;
  // The character is the next message the loop takes, before any key that was queued after this
  // one: the press that made it is released only after its character was seen.
  std::lock_guard<std::mutex> lk(g_lock);
  std::shared_ptr<Queue> q;
  if (msg->hwnd == nullptr) {
    q = myQueueLocked();
  } else if (Window* w = winLocked(msg->hwnd); w != nullptr && !w->destroying) {
    q = w->queue;
  }
  if (q == nullptr || !q->alive) return TRUE;
  Posted p;
  fillMsg(&p.msg, msg->hwnd, WM_CHAR, c, msg->lParam);
  q->posted.push_front(p);
  q->cv.notify_all();
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      std::lock_guard<std::mutex> lk(g_lock);
      tops = g_topLevels;
    }
    for (HWND h : tops) PostMessageW(h, msg, wParam, lParam);
    return TRUE;
  }
  if (ipcIsProxy(hwnd)) return ipcPost(hwnd, msg, wParam, lParam);
  std::lock_guard<std::mutex> lk(g_lock);
  std::shared_ptr<Queue> q;
  if (hwnd == nullptr) {
    q = myQueueLocked();
  } else {
    Window* w = winLocked(hwnd);
    if (w == nullptr || w->destroying) return FALSE;
    q = w->queue;
  }
  if (!q->alive) return FALSE;
  Posted p;
  fillMsg(&p.msg, hwnd, msg, wParam, lParam);
  q->posted.push_back(p);
  q->cv.notify_all();
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto it = g_queues.find(threadId);
  if (it == g_queues.end()) return FALSE;
  auto q = it->second.lock();
  if (!q || !q->alive) return FALSE;
  Posted p;
  fillMsg(&p.msg, nullptr, msg, wParam, lParam);
  q->posted.push_back(p);
  q->cv.notify_all();
  return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      std::lock_guard<std::mutex> lk(g_lock);
      tops = g_topLevels;
    }
    for (HWND h : tops) SendMessageW(h, msg, wParam, lParam);
    return 0;
  }
  if (ipcIsProxy(hwnd)) return ipcSend(hwnd, msg, wParam, lParam);
  std::unique_lock<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return 0;
  auto me = myQueueLocked();
  auto target = w->queue;
  if (target == me) {
    lk.unlock();
    return callProc(hwnd, msg, wParam, lParam);
  }
  // Another thread's window: queue the message there and wait for the answer, handling what
  // others send to this thread meanwhile, so two threads sending to each other never deadlock.
  if (!target->alive) return 0;
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->sender = me;
  target->sent.push_back(s);
  target->cv.notify_all();
  for (;;) {
    processSentLocked(me, lk);
    if (s->done) break;
    me->cv.wait(lk);
  }
  return s->result;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto q = myQueueLocked();
  q->quit = true;
  q->quitCode = exitCode;
  q->cv.notify_all();
}

BOOL InSendMessage() {
  std::lock_guard<std::mutex> lk(g_lock);
  return myQueueLocked()->inSend > 0;
}

DWORD GetQueueStatus(UINT flags) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto q = myQueueLocked();
  const DWORD kinds = (q->posted.empty() ? 0 : QS_POSTMESSAGE) | (q->sent.empty() ? 0 : QS_SENDMESSAGE);
  const DWORD waiting = kinds & flags;
  return waiting << 16 | waiting;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::lock_guard<std::mutex> lk(g_lock);
  std::shared_ptr<Queue> q;
  if (hwnd != nullptr) {
    Window* w = winLocked(hwnd);
    if (w == nullptr || w->destroying) return 0;
    q = w->queue;
  } else {
    q = myQueueLocked();
    // Thread timers get an id of their own unless an existing one is being reset.
    bool exists = std::any_of(q->timers.begin(), q->timers.end(),
                              [id](const Timer& t) { return t.hwnd == nullptr && t.id == id; });
    if (!exists) id = g_nextThreadTimer++;
  }
  if (!q->alive) return 0;
  int64_t due = nowMs() + elapse;
  for (Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.due = due;
      t.proc = proc;
      q->cv.notify_all();
      return hwnd ? 1 : id;
    }
  }
  q->timers.push_back({hwnd, id, elapse, due, proc});
  q->cv.notify_all();
  return hwnd ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lk(g_lock);
  std::shared_ptr<Queue> q;
  if (hwnd != nullptr) {
    Window* w = winLocked(hwnd);
    if (w == nullptr) return FALSE;
    q = w->queue;
  } else {
    q = myQueueLocked();
  }
  auto& ts = q->timers;
  auto it = std::find_if(ts.begin(), ts.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == ts.end()) return FALSE;
  ts.erase(it);
  return TRUE;
}

// ---- Painting ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (hwnd == nullptr) {
    for (auto& [k, w] : g_windows) invalidateLocked(w.get(), nullptr, erase);
    return TRUE;
  }
  Window* w = winLocked(hwnd);
  if (w == nullptr) return FALSE;
  invalidateLocked(w, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return FALSE;
  // The update region is one rectangle; validating part of it keeps the rest only when the
  // remainder is itself a rectangle.
  if (rect == nullptr) {
    w->needPaint = false;
    w->erase = false;
    return TRUE;
  }
  RECT u = w->update;
  if (rect->left <= u.left && rect->right >= u.right) {
    if (rect->top <= u.top && rect->bottom >= u.bottom) {
      w->needPaint = false;
      w->erase = false;
    } else if (rect->top <= u.top && rect->bottom > u.top) {
      w->update.top = rect->bottom;
    } else if (rect->bottom >= u.bottom && rect->top < u.bottom) {
      w->update.bottom = rect->top;
    }
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool need;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return FALSE;
    need = w->needPaint;
  }
  if (need) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return FALSE;
  if (rect) {
    if (w->needPaint) *rect = w->update;
    else SetRectEmpty(rect);
  }
  return w->needPaint;
}

namespace {

HDC windowDc(HWND hwnd, const RECT* limit, bool paint) {
  std::shared_ptr<Bitmap> surface;
  POINT origin;
  RECT clip;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return nullptr;
    clip = surfaceClipLocked(w, &origin);
    surface = topLevelLocked(w)->surface;
  }
  if (limit) {
    RECT l = *limit;
    OffsetRect(&l, origin.x, origin.y);
    IntersectRect(&clip, &clip, &l);
  }
  return newWindowDc(hwnd, surface, origin, clip, paint);
}

}  // namespace

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (ps == nullptr) return nullptr;
  RECT update{};
  bool erase = false;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return nullptr;
    if (w->needPaint) update = w->update;
    erase = w->erase;
    w->needPaint = false;
    w->erase = false;
    if (w->frameDirty) drawFrameLocked(w);
  }
  HDC hdc = windowDc(hwnd, &update, true);
  *ps = PAINTSTRUCT{};
  ps->hdc = hdc;
  ps->rcPaint = update;
  ps->fErase = FALSE;
  if (erase && hdc) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps == nullptr) return FALSE;
  removeDc(ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (hwnd == nullptr) {
    {
      std::lock_guard<std::mutex> lk(g_lock);
      if (!g_desktop || g_desktop->width != screenWidth() || g_desktop->height != screenHeight()) {
        g_desktop = newSurface(screenWidth(), screenHeight(), 16);
        if (g_desktop) {
          uint16_t c = to565(sysColor(COLOR_BACKGROUND));
          for (int y = 0; y < g_desktop->height; ++y)
            std::fill_n(reinterpret_cast<uint16_t*>(g_desktop->row(y)), g_desktop->width, c);
        }
      }
    }
    RECT all{0, 0, screenWidth(), screenHeight()};
    return newWindowDc(nullptr, g_desktop, {0, 0}, all, false);
  }
  return windowDc(hwnd, nullptr, false);
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC hdc) {
  if (lookupAs<Dc>(hdc, Kind::Dc) == nullptr) return 0;
  removeDc(hdc);
  return 1;
}

// ---- Rectangles ----

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (r == nullptr) return FALSE;
  *r = {left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT* s) {
  if (d == nullptr || s == nullptr) return FALSE;
  *d = *s;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (r == nullptr) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (r == nullptr) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* r) { return r == nullptr || r->right <= r->left || r->bottom <= r->top; }
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (d == nullptr || a == nullptr || b == nullptr) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(d);
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (d == nullptr || a == nullptr || b == nullptr) return FALSE;
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) return SetRectEmpty(d) && FALSE;
    *d = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *d = *a;
    return TRUE;
  }
  *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
        std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

// ---- Scroll bars ----

namespace {

ScrollBarState* barLocked(Window* w, int bar) {
  if (bar == SB_VERT) return &w->vbar;
  if (bar == SB_HORZ) return &w->hbar;
  return nullptr;
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) return 0;
  bool resized = false;
  RECT client{};
  int pos;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return 0;
    ScrollBarState* s = barLocked(w, bar);
    if (s == nullptr) return 0;
    s->used = true;
    if (info->fMask & SIF_RANGE) {
      s->min = info->nMin;
      s->max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s->page = info->nPage;
    // The page is at most the whole range; the position stays where a full page still fits.
    int64_t count = int64_t{s->max} - s->min + 1;
    if (int64_t{s->page} > count) s->page = static_cast<UINT>(count);
    if (info->fMask & SIF_POS) s->pos = info->nPos;
    s->pos = std::clamp(s->pos, s->min, scrollMaxPos(*s));
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool shown = (w->style & bit) != 0;
    bool want = shown;
    if (info->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL))
      want = !scrollNothingToScroll(*s) || (info->fMask & SIF_DISABLENOSCROLL);
    if (want != shown) {
      w->style ^= bit;
      resized = true;
      if (w->style & WS_VISIBLE) invalidateLocked(w, nullptr, true);
      client = clientRectLocked(w);
    } else if (redraw && shown) {
      drawFrameLocked(w);
    }
    pos = s->pos;
  }
  if (resized) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) return FALSE;
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return FALSE;
  ScrollBarState* s = barLocked(w, bar);
  if (s == nullptr) return FALSE;
  DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (!s->used && !(w->style & bit)) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->trackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  if (!IsWindow(hwnd)) return FALSE;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (min == nullptr || max == nullptr) return FALSE;
  if (!GetScrollInfo(hwnd, bar, &si)) {
    *min = *max = 0;
    return FALSE;
  }
  *min = si.nMin;
  *max = si.nMax;
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT*, const RECT*, HRGN, LPRECT updateRect,
                   UINT flags) {
  std::vector<std::pair<HWND, POINT>> moved;
  RECT uncovered{0, 0, 0, 0};
  {
    std::lock_guard<std::mutex> lk(g_lock);
    Window* w = winLocked(hwnd);
    if (w == nullptr) return ERROR;
    int cw = clientWidth(w), ch = clientHeight(w);
    auto uncover = [&](RECT r) { UnionRect(&uncovered, &uncovered, &r); };
    if (dy > 0) uncover({0, 0, cw, std::min(dy, ch)});
    if (dy < 0) uncover({0, std::max(0, ch + dy), cw, ch});
    if (dx > 0) uncover({0, 0, std::min(dx, cw), ch});
    if (dx < 0) uncover({std::max(0, cw + dx), 0, cw, ch});
    if (flags & SW_SCROLLCHILDREN) {
      for (HWND c : w->children) {
        Window* cwnd = winLocked(c);
        if (cwnd == nullptr) continue;
        OffsetRect(&cwnd->rect, dx, dy);
        moved.push_back({c, {cwnd->rect.left, cwnd->rect.top}});
      }
    }
    // No pixels move here: the whole client area (and the moved children) is painted again,
    // which leaves the same picture as moving the pixels and painting what was uncovered.
    if ((dx != 0 || dy != 0) && (w->style & WS_VISIBLE)) invalidateLocked(w, nullptr, true);
  }
  for (auto& [c, p] : moved) SendMessageW(c, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
  if (updateRect) *updateRect = uncovered;
  return IsRectEmpty(&uncovered) ? NULLREGION : SIMPLEREGION;
}

// ---- Dialog navigation and hit testing ----

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* d = winLocked(dialog);
  if (d == nullptr) return nullptr;
  const std::vector<HWND>& list = d->children;
  auto stop = [](HWND h) {
    Window* c = winLocked(h);
    return c != nullptr && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) &&
           !(c->style & WS_DISABLED);
  };
  // A control inside a child counts as that child.
  size_t n = list.size();
  size_t at = n;
  for (Window* c = winLocked(control); c != nullptr; c = c->parent ? winLocked(c->parent) : nullptr) {
    if (c->parent == dialog) {
      at = static_cast<size_t>(std::find(list.begin(), list.end(), c->handle) - list.begin());
      break;
    }
  }
  if (at == n) {
    for (size_t k = 0; k < n; ++k) {
      HWND h = list[previous ? n - 1 - k : k];
      if (stop(h)) return h;
    }
    return nullptr;
  }
  for (size_t k = 1; k <= n; ++k) {
    HWND h = list[previous ? (at + n - k % n) % n : (at + k) % n];
    if (stop(h)) return h;
  }
  return nullptr;
}

namespace {

// The deepest visible, enabled child of `w` under a point in w's client coordinates, or w.
HWND deepestAtLocked(Window* w, POINT p) {
  for (HWND h : w->children) {
    Window* c = winLocked(h);
    if (c == nullptr || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    if (!PtInRect(&c->rect, p)) continue;
    RECT in = insetLocked(c);
    POINT inner{p.x - c->rect.left - in.left, p.y - c->rect.top - in.top};
    return deepestAtLocked(c, inner);
  }
  return w->handle;
}

}  // namespace

HWND WindowFromPoint(POINT point) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (HWND h : g_topLevels) {
    Window* w = winLocked(h);
    if (w == nullptr || w->destroying || !(w->style & WS_VISIBLE)) continue;
    if (!PtInRect(&w->rect, point)) continue;
    POINT o = screenOriginLocked(w);
    return deepestAtLocked(w, {point.x - o.x, point.y - o.y});
  }
  return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(parent);
  if (w == nullptr) return nullptr;
  RECT client = clientRectLocked(w);
  if (!PtInRect(&client, point)) return nullptr;
  for (HWND h : w->children) {
    Window* c = winLocked(h);
    if (c != nullptr && PtInRect(&c->rect, point)) return h;
  }
  return parent;
}

namespace winsys {

std::u16string storedWindowText(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  return w ? w->text : std::u16string();
}

bool isOwnThreadWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  return w != nullptr && w->queue == t_queue.q;
}

void closeProgramWindows() {
  // Once shown windows were closed the program is ending: a later close (the desktop reports one
  // user's close twice, as its window's and as the application's) finds its windows gone, and the
  // hidden ones left are its services' helpers, not the user's to close.
  static bool closedShown = false;
  std::vector<HWND> shown, hidden;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    for (HWND h : g_topLevels) {
      Window* w = winLocked(h);
      if (w == nullptr || w->destroying || w->owner != nullptr) continue;
      ((w->style & WS_VISIBLE) ? shown : hidden).push_back(h);
    }
    if (shown.empty() && closedShown) return;
    closedShown = closedShown || !shown.empty();
  }
  for (HWND h : shown.empty() ? hidden : shown) PostMessageW(h, WM_CLOSE, 0, 0);
}

}  // namespace winsys

namespace winsys {

int scrollHitAt(HWND hwnd, POINT screen) {
  std::lock_guard<std::mutex> lk(g_lock);
  Window* w = winLocked(hwnd);
  if (w == nullptr) return -1;
  POINT o = windowOriginLocked(w);
  SIZE size{width(w->rect), height(w->rect)};
  return verticalScrollHit(size, w->style, w->vbar, {screen.x - o.x, screen.y - o.y});
}

}  // namespace winsys
