// Threads of one process on the registry.
#include <qlwin/registry.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Four threads each open their own handle to the same key and write, then read back, 25 DWORD
// values whose names carry the thread number, so no two threads touch the same value; any failed
// call or wrong read-back adds one to the shared counter.
TEST(RegistryThreadTest, ThreadsShareTheRegistry) {
  TempRegistry registry;
  HKEY root = nullptr;
  // The key is created before any thread starts, so each thread's open finds it; this handle stays
  // open for the check after the joins.
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Threads", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
      ERROR_SUCCESS);
  constexpr int kThreads = 4;
  constexpr int kValues = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable moves on; failures is shared by reference
    // and atomic because all four threads increment it at once.
    threads.emplace_back([t, &failures] {
      HKEY key = nullptr;
      if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Threads", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        ++failures;
        return;
      }
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        const DWORD value = static_cast<DWORD>(i);
        DWORD back = 0;
        DWORD size = sizeof back;
        if (RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
                ERROR_SUCCESS ||
            RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size) !=
                ERROR_SUCCESS ||
            back != value) {
          ++failures;
        }
      }
      RegCloseKey(key);
    });
  }
  // Every thread must finish before the counter is read and before the values are looked up.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    const std::string name = "t" + std::to_string(t) + "-" + std::to_string(kValues - 1);
    DWORD size = 0;
    // A null data pointer with a size asks only whether the value exists, e.g. "t3-24", written
    // through another thread's handle.
    EXPECT_EQ(RegQueryValueEx(root, name.c_str(), nullptr, nullptr, nullptr, &size), ERROR_SUCCESS) << name;
  }
  RegCloseKey(root);
}

}  // namespace
