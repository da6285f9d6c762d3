// Mailboxes of top-level windows, and handles of windows of other processes.
#include <qlafx/cwnd.h>
#include <qlafx/window_mailbox.h>
#include <qlwin/mailbox.h>

#include "mailbox_binding.h"
#include "testing_hooks.h"
#include "window_object.h"

#include <QSocketNotifier>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace qlafx {
namespace {

struct OutsideFilter {
  UINT message = 0;
  WPARAM first = 0;
  WPARAM last = 0;
  bool narrowed = false;

  // Records below WM_USER are always refused. An unnarrowed filter takes any other record. A
  // narrowed filter needs the exact message and a wParam in the inclusive range: first 2 and last
  // 4 accept 2, 3 and 4.
  bool accepts(const MailboxRecord& record) const {
    if (record.message < WM_USER) return false;
    return !narrowed || (record.message == message && record.wParam >= first && record.wParam <= last);
  }
};

// One per top-level window, keyed by its handle in bindings().
struct Binding {
  OutsideFilter filter;
  std::unique_ptr<CMailbox> mailbox;
  std::unique_ptr<QSocketNotifier> notifier;  // declared last: it goes before the socket
};

// Touched on the user-interface thread only, apart from HasWindowMailbox's look.
std::mutex& bindingMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<HWND, Binding>& bindings() {
  static std::map<HWND, Binding> table;
  return table;
}

// One handle per title, kept to the end of the process: handles are never reused for
// another window, and PostMessage may be called with one from any thread.
struct ForeignTable {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<HWND__>> byTitle;
  std::set<HWND> handles;  // looked up by address: any other handle may be gone already
};
ForeignTable& foreignTable() {
  static ForeignTable* table = new ForeignTable;
  return *table;
}

// operator[] creates an empty slot on the first lookup of a title. The handle made there keeps the
// title as its text, and later lookups of the same title return the same pointer.
HWND foreignHandle(const std::string& title) {
  ForeignTable& table = foreignTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto& handle = table.byTitle[title];
  if (!handle) {
    handle = std::make_unique<HWND__>();
    handle->text = title;
    table.handles.insert(handle.get());
  }
  return handle.get();
}

// Drains the mailbox until Receive reports nothing. The lock is held only around the table
// lookups, not during delivery. The binding is looked up again after test input because it may
// have been erased, and a missing binding ends the loop on the next pass.
void receive(HWND window) {
  MailboxRecord record;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(bindingMutex());
      auto it = bindings().find(window);
      if (it == bindings().end() || !it->second.mailbox) return;
      if (!it->second.mailbox->Receive(&record)) return;
    }
    if (deliverTestInput(window, record)) continue;
    {
      std::lock_guard<std::mutex> lock(bindingMutex());
      auto it = bindings().find(window);
      if (it == bindings().end() || !it->second.filter.accepts(record)) continue;
    }
    PostMessage(window, record.message, record.wParam, record.lParam);
  }
}

}  // namespace

// Rebinds only when the title differs from the bound one. The notifier is reset before the mailbox
// because it watches the mailbox's descriptor. The filter survives rebinding. An empty title, or a
// failed Bind, leaves no mailbox.
void updateWindowMailbox(HWND window) {
  if (!isLiveWindow(window) || window->isChild() || !onUserInterfaceThread()) return;
  std::lock_guard<std::mutex> lock(bindingMutex());
  Binding& binding = bindings()[window];
  if (binding.mailbox && binding.mailbox->Title() == window->text) return;
  binding.notifier.reset();
  binding.mailbox.reset();
  if (window->text.empty()) return;
  binding.mailbox = CMailbox::Bind(window->text);
  if (!binding.mailbox) return;
  binding.notifier = std::make_unique<QSocketNotifier>(binding.mailbox->Descriptor(), QSocketNotifier::Read);
  QObject::connect(binding.notifier.get(), &QSocketNotifier::activated, [window] { receive(window); });
}

void closeWindowMailbox(HWND window) {
  std::lock_guard<std::mutex> lock(bindingMutex());
  // Erasing destroys the notifier before the mailbox, by member order.
  bindings().erase(window);
}

bool isForeignWindow(HWND window) {
  ForeignTable& table = foreignTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.handles.count(window) != 0;
}

// True only while a mailbox with the handle's title still exists.
bool foreignWindowAnswers(HWND window) { return isForeignWindow(window) && MailboxExists(window->text); }

BOOL postToForeignWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isForeignWindow(window)) return FALSE;
  return PostToMailbox(window->text, MailboxRecord{message, wParam, lParam});
}

}  // namespace qlafx

using namespace qlafx;

// Null arguments match anything, and the search runs from the end of topLevelWindows. A foreign
// handle is returned only when no class is given and a non-empty title names an existing mailbox.
HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  const std::vector<HWND> windows = topLevelWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const HWND window = *it;
    if (window->destroying) continue;
    if (className && window->windowClass->name != className) continue;
    if (windowName && window->text != windowName) continue;
    return window;
  }
  if (className || !windowName || !*windowName || !MailboxExists(windowName)) return nullptr;
  return foreignHandle(windowName);
}

BOOL SetOutsideMessageFilter(HWND window, UINT message, WPARAM firstWParam, WPARAM lastWParam) {
  if (!isLiveWindow(window) || window->isChild() || !onUserInterfaceThread()) return FALSE;
  std::lock_guard<std::mutex> lock(bindingMutex());
  // operator[] creates the binding if needed, so a filter set before a mailbox is bound is kept
  // when one is bound.
  bindings()[window].filter = OutsideFilter{message, firstWParam, lastWParam, true};
  return TRUE;
}

BOOL HasWindowMailbox(HWND window) {
  // May be called from any thread, hence the lock even for a read.
  std::lock_guard<std::mutex> lock(bindingMutex());
  auto it = bindings().find(window);
  return it != bindings().end() && it->second.mailbox ? TRUE : FALSE;
}

CWnd* CWnd::FindWindow(LPCSTR className, LPCSTR windowName) { return FromHandle(::FindWindow(className, windowName)); }
