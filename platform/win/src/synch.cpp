/*
 * Windows events and threads are emulated with handles that are raw pointers to heap objects
 * recorded in a process-wide set. Every call looks the handle up in that set under its mutex, so
 * closed or unknown handles fail with ERROR_INVALID_HANDLE. Each object holds a shared Signal that
 * waits block on, so a running wait or thread keeps the Signal alive after CloseHandle frees the
 * object. A thread first blocks on a second Signal, which ResumeThread raises when the thread was
 * created suspended.
 */
#include "qlwin/synch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "qlwin/error.h"

namespace {

// What a wait watches: a flag that, once set, stays set until reset.
struct Signal {
  std::mutex mutex;
  std::condition_variable changed;
  bool set = false;

  // The flag is stored under the mutex and then every waiter is woken. Each waiter rechecks the
  // flag in its predicate, so spurious wakeups do no harm.
  void raise(bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      set = value;
    }
    changed.notify_all();
  }
};

struct KernelObject {
  virtual ~KernelObject() = default;
  // Shared with a running thread, which may outlive its handle.
  std::shared_ptr<Signal> signal = std::make_shared<Signal>();
};

struct Event : KernelObject {};

struct Thread : KernelObject {
  std::shared_ptr<Signal> resumed = std::make_shared<Signal>();
  std::thread worker;
  bool suspended = false;
};

std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<KernelObject*>& liveHandles() {
  static std::unordered_set<KernelObject*> handles;
  return handles;
}

// The object is recorded before ownership is released; the handle returned is the object's
// address.
HANDLE enter(std::unique_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(tableMutex());
  liveHandles().insert(object.get());
  return object.release();
}

// Returns null for a handle that is not in the table or is of another kind, such as a thread
// handle passed to SetEvent.
template <typename T>
T* live(HANDLE handle) {
  std::lock_guard<std::mutex> lock(tableMutex());
  auto* object = static_cast<KernelObject*>(handle);
  if (!liveHandles().count(object)) return nullptr;
  return dynamic_cast<T*>(object);
}

BOOL invalidHandle() {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // namespace

// Only unnamed manual-reset events are made; other requests get ERROR_NOT_SUPPORTED. No wait
// clears the flag, so it stays set until ResetEvent.
HANDLE CreateEvent(LPVOID, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  if (!bManualReset || lpName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto event = std::make_unique<Event>();
  event->signal->set = bInitialState != FALSE;
  return enter(std::move(event));
}

BOOL SetEvent(HANDLE hEvent) {
  auto* event = live<Event>(hEvent);
  if (!event) return invalidHandle();
  event->signal->raise(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  auto* event = live<Event>(hEvent);
  if (!event) return invalidHandle();
  event->signal->raise(false);
  return TRUE;
}

HANDLE CreateThread(LPVOID, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_unique<Thread>();
  thread->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
  // A thread not created suspended starts with its resume flag already set, so the worker passes
  // its first wait at once.
  thread->resumed->set = !thread->suspended;
  try {
    // The worker captures only the two Signals, not the Thread, so it never touches the freed
    // object after its handle is closed.
    thread->worker = std::thread([done = thread->signal, resumed = thread->resumed, lpStartAddress, lpParameter] {
      {
        std::unique_lock<std::mutex> lock(resumed->mutex);
        resumed->changed.wait(lock, [&] { return resumed->set; });
      }
      // The done flag is raised only after the start routine returns; the routine's return value
      // is dropped.
      lpStartAddress(lpParameter);
      done->raise(true);
    });
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Ids count up from 1 across all threads and serve only to fill lpThreadId.
  static std::atomic<DWORD> nextId{1};
  if (lpThreadId) *lpThreadId = nextId++;
  return enter(std::move(thread));
}

DWORD ResumeThread(HANDLE hThread) {
  auto* thread = live<Thread>(hThread);
  if (!thread) {
    invalidHandle();
    return 0xFFFFFFFF;
  }
  // Returns 1 when this call released the thread and 0 when it was not suspended, so a second call
  // returns 0.
  if (!thread->suspended) return 0;
  thread->suspended = false;
  thread->resumed->raise(true);
  return 1;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<Signal> watched;
  {
    // The signal, not the object: the handle may be closed while the wait runs.
    std::lock_guard<std::mutex> lock(tableMutex());
    auto* object = static_cast<KernelObject*>(hHandle);
    if (liveHandles().count(object)) watched = object->signal;
  }
  if (!watched) {
    invalidHandle();
    return WAIT_FAILED;
  }
  Signal& signal = *watched;
  std::unique_lock<std::mutex> lock(signal.mutex);
  if (dwMilliseconds == INFINITE) {
    signal.changed.wait(lock, [&] { return signal.set; });
    return WAIT_OBJECT_0;
  }
  // With a predicate, wait_for returns the flag's final value, so a set that arrives at the
  // deadline still gives WAIT_OBJECT_0.
  const bool set = signal.changed.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), [&] { return signal.set; });
  return set ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE hObject) {
  std::unique_ptr<KernelObject> object;
  {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto* candidate = static_cast<KernelObject*>(hObject);
    if (!liveHandles().erase(candidate)) return invalidHandle();
    object.reset(candidate);
  }
  // The done flag is set just before the worker's lambda returns, so the join waits only for that
  // return. A detached thread keeps its Signals through its captures.
  if (auto* thread = dynamic_cast<Thread*>(object.get())) {
    // A thread that has ended is joined; one that still runs goes on without its handle.
    std::unique_lock<std::mutex> lock(thread->signal->mutex);
    const bool ended = thread->signal->set;
    lock.unlock();
    if (ended)
      thread->worker.join();
    else
      thread->worker.detach();
  }
  return TRUE;
}
