// The table of live windows and the stacking order of top-level windows.
#include "mailbox_binding.h"
#include "window_object.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace qlafx {
namespace {

// Each table is a function-local static, built on first use, and this one mutex guards both
// tables.
std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<HWND>& liveWindows() {
  static std::unordered_set<HWND> windows;
  return windows;
}
std::vector<HWND>& stacking() {
  static std::vector<HWND> order;
  return order;
}

}  // namespace

// Child windows only join the live set. A top-level window also goes to the top of the stacking
// order, and registering it twice adds it twice.
void registerWindow(HWND window) {
  std::lock_guard<std::mutex> lock(tableMutex());
  liveWindows().insert(window);
  if (!window->isChild()) stacking().push_back(window);
}

void unregisterWindow(HWND window) {
  std::lock_guard<std::mutex> lock(tableMutex());
  liveWindows().erase(window);
  auto& order = stacking();
  // Removes every entry of the window, so duplicates go too.
  order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

// A null handle is refused before the lock is taken.
bool isLiveWindow(HWND window) {
  if (!window) return false;
  std::lock_guard<std::mutex> lock(tableMutex());
  return liveWindows().count(window) != 0;
}

std::vector<HWND> topLevelWindows() {
  std::lock_guard<std::mutex> lock(tableMutex());
  // Returns a copy, so the caller can walk it without holding the lock.
  return stacking();
}

void raiseTopLevel(HWND window) {
  std::lock_guard<std::mutex> lock(tableMutex());
  auto& order = stacking();
  // A handle not in the order, such as a child or a dead window, leaves the order unchanged.
  if (std::find(order.begin(), order.end(), window) == order.end()) return;
  // The window goes to the top, and the windows it owns, directly or through others,
  // stay above it in their own order.
  std::vector<HWND> lifted{window};
  // The lifted list grows while it is scanned, so windows owned through other owned windows are
  // found as well.
  for (size_t i = 0; i < lifted.size(); ++i)
    for (HWND other : order)
      if (other->owner == lifted[i]) lifted.push_back(other);
  const auto isLifted = [&](HWND w) { return std::find(lifted.begin(), lifted.end(), w) != lifted.end(); };
  std::vector<HWND> raised;
  for (HWND w : order)
    if (isLifted(w)) raised.push_back(w);
  // Example: with order [B, C, A] and C owned by B, raising B takes out B and C, leaves [A], then
  // appends B and C to give [A, B, C].
  order.erase(std::remove_if(order.begin(), order.end(), isLifted), order.end());
  order.push_back(window);
  for (HWND w : raised)
    if (w != window) order.push_back(w);
}

}  // namespace qlafx

// True for a window in the live table, or for a handle that foreignWindowAnswers accepts.
BOOL IsWindow(HWND window) { return qlafx::isLiveWindow(window) || qlafx::foreignWindowAnswers(window); }
