// Several processes on one registry file.
#include <qlwin/registry.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kKey[] = "Software\\Concurrent";

HKEY OpenKey(REGSAM access) {
  HKEY key = nullptr;
  return RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

LONG SetNumber(HKEY key, const std::string& name, DWORD value) {
  return RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool GetNumber(HKEY key, const std::string& name, DWORD* value) {
  DWORD size = sizeof *value;
  return RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
             ERROR_SUCCESS &&
         size == sizeof *value;
}

// Writes kValues numbers under names of its own; the exit status tells whether all went in.
int WriteNumbers(int writer, int count) {
  HKEY key = OpenKey(KEY_WRITE);
  if (!key) return 2;
  for (int i = 0; i < count; ++i) {
    if (SetNumber(key, "w" + std::to_string(writer) + "-" + std::to_string(i), static_cast<DWORD>(writer * 1000 + i)) !=
        ERROR_SUCCESS) {
      return 1;
    }
  }
  RegCloseKey(key);
  return 0;
}

class RegistryProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    // The parent opens the file before it forks: each child must use its own connection.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  TempRegistry m_registry;
};

TEST_F(RegistryProcessTest, WritersAtOnceLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kValues = 40;
  std::vector<pid_t> children;
  for (int writer = 1; writer <= kWriters; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(WriteNumbers(writer, kValues));
    children.push_back(pid);
  }
  EXPECT_EQ(WriteNumbers(0, kValues), 0);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed: status " << status;
  }
  HKEY key = OpenKey(KEY_READ);
  ASSERT_NE(key, nullptr);
  int found = 0;
  for (int writer = 0; writer <= kWriters; ++writer) {
    for (int i = 0; i < kValues; ++i) {
      DWORD value = 0;
      if (GetNumber(key, "w" + std::to_string(writer) + "-" + std::to_string(i), &value)) {
        EXPECT_EQ(value, static_cast<DWORD>(writer * 1000 + i));
        ++found;
      }
    }
  }
  RegCloseKey(key);
  EXPECT_EQ(found, (kWriters + 1) * kValues);
}

TEST_F(RegistryProcessTest, KilledWriterLeavesOnlyWholeValues) {
  constexpr DWORD kBlobSize = 64 * 1024;
  constexpr int kSlots = 4;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY key = OpenKey(KEY_WRITE);
    std::vector<BYTE> blob(kBlobSize);
    for (DWORD round = 1; key && round < 100000; ++round) {
      blob.assign(kBlobSize, static_cast<BYTE>(round));
      const std::string slot = "Blob" + std::to_string(round % kSlots);
      if (RegSetValueEx(key, slot.c_str(), 0, REG_BINARY, blob.data(), kBlobSize) != ERROR_SUCCESS ||
          SetNumber(key, "Round", round) != ERROR_SUCCESS) {
        _exit(1);
      }
    }
    _exit(0);
  }
  // Kill the writer in the middle of its work, once it has written a few rounds.
  HKEY key = OpenKey(KEY_ALL_ACCESS);
  ASSERT_NE(key, nullptr);
  DWORD round = 0;
  for (int poll = 0; poll < 2000 && !(GetNumber(key, "Round", &round) && round >= 12); ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_GE(round, 12u) << "the writer did not get going";

  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string name = "Blob" + std::to_string(slot);
    std::vector<BYTE> blob(kBlobSize + 1);
    DWORD size = static_cast<DWORD>(blob.size());
    ASSERT_EQ(RegQueryValueEx(key, name.c_str(), nullptr, nullptr, blob.data(), &size), ERROR_SUCCESS) << name;
    ASSERT_EQ(size, kBlobSize) << name;
    blob.resize(size);
    EXPECT_EQ(std::count(blob.begin(), blob.end(), blob[0]), static_cast<long>(kBlobSize)) << name;
  }
  // Nothing is left locked.
  EXPECT_EQ(SetNumber(key, "After", 1), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
