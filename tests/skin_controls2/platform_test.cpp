// The platform pieces the controls use: manual-reset events, threads started
// suspended with a bounded wait, the device-class image list release, the desktop's
// fonts and font families, and owner-painted faces.
#include <gtest/gtest.h>
#include <qlafx/controls.h>
#include <qlafx/native_face.h>
#include <qlafx/setupapi.h>
#include <qlafx/system_fonts.h>
#include <qlwin/error.h>
#include <qlwin/synch.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The event is created manual-reset and unsignalled, so waits of 0 and 5 ms both time out until
// SetEvent; then a zero wait and an infinite wait both succeed, and only ResetEvent brings back
// the timeout.
TEST(Events, ManualResetStaysSignalledUntilReset) {
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(event, 5), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // If a successful wait cleared the signal, this infinite wait would hang the test, so its return
  // shows that waiting does not reset the event.
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0) << "still signalled: manual reset";
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));

  // The third argument TRUE creates the event already signalled, so the very first zero wait must
  // succeed.
  HANDLE set = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0) << "created signalled";
  CloseHandle(set);
}

// The tests expect only the unnamed manual-reset form to be accepted: an auto-reset event fails
// with ERROR_NOT_SUPPORTED, and a named one fails too.
TEST(Events, OnlyUnnamedManualResetEvents) {
  // Clearing the last error first means the check below sees the value CreateEvent set, not one
  // left by an earlier call.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, "name"), nullptr);
}

// Pointers that are not handles, null, a handle already closed and an event passed as a thread all
// fail: FALSE from the Boolean calls, WAIT_FAILED from the wait, and 0xFFFFFFFF, the failure value
// of ResumeThread.
TEST(Events, BadHandles) {
  int notAHandle = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetEvent(&notAHandle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ResetEvent(nullptr));
  EXPECT_EQ(WaitForSingleObject(&notAHandle, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(&notAHandle));
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(event);
  // The first CloseHandle released the event, so closing the same value again must be rejected.
  EXPECT_FALSE(CloseHandle(event)) << "closed twice";
  HANDLE other = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(ResumeThread(other), 0xFFFFFFFF) << "an event is no thread";
  CloseHandle(other);
}

// State handed to the thread procedures through their LPVOID parameter: go is the manual-reset
// event WaitForGo blocks on, and runs is atomic because several threads may increment it. The
// destructor closes go, so a Shared must outlive every thread that uses it.
struct Shared {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> runs{0};
  ~Shared() { CloseHandle(go); }
};

// Blocks on go and then counts one run; go is manual-reset, so one SetEvent releases every waiter
// and any thread that waits later passes at once.
DWORD WaitForGo(LPVOID param) {
  auto* shared = static_cast<Shared*>(param);
  WaitForSingleObject(shared->go, INFINITE);
  ++shared->runs;
  return 0;
}

DWORD CountRun(LPVOID param) {
  ++static_cast<Shared*>(param)->runs;
  return 0;
}

// A thread created with CREATE_SUSPENDED does not run: the 10 ms wait times out and runs stays 0.
// ResumeThread returns the previous suspend count, 1 the first time and 0 once it is running.
TEST(Threads, SuspendedUntilResumedThenWaitedFor) {
  Shared shared;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &CountRun, &shared, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT) << "suspended";
  EXPECT_EQ(shared.runs, 0);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(ResumeThread(thread), 0u) << "already running";
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(shared.runs, 1);
  // A thread handle becomes signalled when the thread ends and stays so, so later zero waits
  // succeed as well.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  EXPECT_TRUE(CloseHandle(thread));
}

// This thread starts at once but blocks on go, so the 20 ms wait times out; only SetEvent lets it
// finish.
TEST(Threads, BoundedWaitThenTheEventEndsIt) {
  Shared shared;
  HANDLE thread = CreateThread(nullptr, 0, &WaitForGo, &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  SetEvent(shared.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(shared.runs, 1);
  CloseHandle(thread);
}

// Closing the first thread's handle does not end it; it is still released by SetEvent, and each
// thread adds one to runs.
TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
  Shared shared;
  HANDLE thread = CreateThread(nullptr, 0, &WaitForGo, &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(shared.go);
  // go is still signalled, so this second thread passes its wait at once; it gives a handle to
  // wait on, which the first thread no longer has.
  HANDLE second = CreateThread(nullptr, 0, &WaitForGo, &shared, 0, nullptr);
  WaitForSingleObject(second, INFINITE);
  CloseHandle(second);
  // The first thread ends on its own; wait for it through its effect.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // With no handle to the first thread, runs is polled until it reaches 2 or ten seconds pass,
  // whichever comes first.
  while (shared.runs < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(shared.runs, 2);
}

// A null start address is rejected with ERROR_INVALID_PARAMETER and no handle.
TEST(Threads, NoStartAddress) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The release succeeds only for a record of the right cbSize whose ImageList is set; it then
// clears ImageList. A null ImageList or a null record fails with ERROR_INVALID_PARAMETER, and a
// wrong cbSize fails leaving the pointer in place.
TEST(ClassImageList, ReleasesOnlyAHeldList) {
  SP_CLASSIMAGELIST_DATA data{sizeof(SP_CLASSIMAGELIST_DATA), nullptr, 0};
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetupDiDestroyClassImageList(&data)) << "no list held";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetupDiDestroyClassImageList(nullptr));
  // Any non-null pointer will do here; the test reads it back only to compare.
  IMAGELIST* held = reinterpret_cast<IMAGELIST*>(&data);
  data.ImageList = held;
  data.cbSize = 3;
  EXPECT_FALSE(SetupDiDestroyClassImageList(&data)) << "wrong record size";
  EXPECT_EQ(data.ImageList, held);
  data.cbSize = sizeof data;
  EXPECT_TRUE(SetupDiDestroyClassImageList(&data));
  EXPECT_EQ(data.ImageList, nullptr);
}

TEST(SystemFonts, MenuFontAndFamilies) {
  NONCLIENTMETRICS metrics{};
  // SPI_GETNONCLIENTMETRICS fails while cbSize is zero, and an action it does not handle fails
  // even with cbSize set.
  EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0)) << "cbSize unset";
  metrics.cbSize = sizeof metrics;
  EXPECT_FALSE(SystemParametersInfo(0x1234, 0, &metrics, 0));
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  EXPECT_NE(metrics.lfMenuFont.lfFaceName[0], '\0');
  // In a LOGFONT a negative lfHeight gives the character height rather than the cell height.
  EXPECT_LT(metrics.lfMenuFont.lfHeight, 0) << "a character height";
  EXPECT_GE(metrics.lfMenuFont.lfWeight, 100);
  EXPECT_EQ(metrics.lfMenuFont.lfCharSet, DEFAULT_CHARSET);

  // Every family, then one of them by name in other letter case, then none.
  struct Found {
    // count counts callback calls; first keeps a copy of the font from the first call.
    int count = 0;
    LOGFONT first{};
  } all;
  LOGFONT any{};
  // count++ yields the old value, so first is filled only on the call where count was 0; returning
  // 1 asks the enumeration to go on.
  auto note = [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM lParam) -> int {
    auto* found = reinterpret_cast<Found*>(lParam);
    if (found->count++ == 0) found->first = *lf;
    return 1;
  };
  EnumFontFamiliesEx(nullptr, &any, note, reinterpret_cast<LPARAM>(&all), 0);
  ASSERT_GT(all.count, 0);
  LOGFONT wanted{};
  // Copies the first family's name in capitals so the next search shows that names match
  // regardless of letter case; wanted was zero-initialized, so the copy stays terminated.
  for (size_t i = 0; all.first.lfFaceName[i]; ++i)
    wanted.lfFaceName[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(all.first.lfFaceName[i])));
  Found one;
  EnumFontFamiliesEx(nullptr, &wanted, note, reinterpret_cast<LPARAM>(&one), 0);
  // A named family is reported once, and under its stored spelling, not the capitals asked for.
  EXPECT_EQ(one.count, 1);
  EXPECT_STREQ(one.first.lfFaceName, all.first.lfFaceName);
  LOGFONT missing{};
  std::strcpy(missing.lfFaceName, "No Such Family Here");
  Found none;
  // With no match the callback never runs and the function returns 1.
  EXPECT_EQ(EnumFontFamiliesEx(nullptr, &missing, note, reinterpret_cast<LPARAM>(&none), 0), 1);
  EXPECT_EQ(none.count, 0);
  auto stop = [](const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM) -> int { return 0; };
  // stop returns 0 on its first call, and the function returns the callback's last result, so 0.
  EXPECT_EQ(EnumFontFamiliesEx(nullptr, &any, stop, 0, 0), 0) << "the procedure's last result";
}

// SetOwnerPaintedFace is accepted for a combo box and a tree control and refused for a static
// label and a null window; repeating it on the same combo still returns TRUE.
TEST(OwnerPaintedFace, OnlyForComboBoxesAndTrees) {
  CStatic parent;
  // A hidden popup parent for the test controls; it is destroyed at the end of the test.
  ASSERT_TRUE(parent.CreateEx(0, WC_GENERIC, "", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  CStatic label;
  label.Create("x", WS_VISIBLE, CRect(0, 0, 10, 10), &parent);
  EXPECT_FALSE(SetOwnerPaintedFace(label.m_hWnd));
  EXPECT_FALSE(SetOwnerPaintedFace(nullptr));
  CComboBox combo;
  combo.Create(CBS_DROPDOWNLIST | WS_VISIBLE, CRect(0, 20, 80, 100), &parent, 1);
  EXPECT_TRUE(SetOwnerPaintedFace(combo.m_hWnd));
  EXPECT_TRUE(SetOwnerPaintedFace(combo.m_hWnd)) << "asking again changes nothing";
  CTreeCtrl tree;
  tree.Create(WS_VISIBLE, CRect(0, 40, 80, 100), &parent, 2);
  EXPECT_TRUE(SetOwnerPaintedFace(tree.m_hWnd));
  parent.DestroyWindow();
}

}  // namespace
