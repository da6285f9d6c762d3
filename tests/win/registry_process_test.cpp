// Several processes on one registry file.
#include <qlwin/crypt.h>
#include <qlwin/memory.h>
#include <qlwin/registry.h>

#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the registry helper as separate processes against one registry and checks their work from
// the test process: concurrent writers lose no value, a writer killed mid-write leaves every blob
// whole and the key writable, and six processes released together each protect a text this process
// can unprotect. The helper's "numbers", "blobs" and "protect" modes only open this key, so it
// must match the helper's key and SetUp must create it before any child starts.
const char kKey[] = "Software\\Concurrent";

// Succeeds only when the query succeeds and exactly four bytes came back, so a value of another
// size counts as not found.
bool GetNumber(HKEY key, const std::string& name, DWORD* value) {
  DWORD size = sizeof *value;
  return RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
         size == sizeof *value;
}

std::vector<BYTE> GetBytes(HKEY key, const std::string& name) {
  // 128 KiB is twice the helper's 64 KiB blobs, so one query suffices; any failure yields an empty
  // vector, which the size assertion below then catches.
  std::vector<BYTE> data(128 * 1024);
  DWORD size = static_cast<DWORD>(data.size());
  if (RegQueryValueEx(key, name.c_str(), nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS) return {};
  data.resize(size);
  return data;
}

class RegistryProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override { RegCloseKey(m_key); }

  TempRegistry m_registry;
  HKEY m_key = nullptr;
};

TEST_F(RegistryProcessTest, WritersAtOnceLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kValues = 40;
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.push_back(
        StartProgram({QL_REGISTRY_HELPER_PATH, "numbers", std::to_string(writer), std::to_string(kValues)}));
  }
  // All writers must finish before reading; found counts each value present, so a lost write shows
  // as a shortfall even though no EXPECT inside the loop fires for it.
  for (const pid_t pid : writers) EXPECT_EQ(WaitProgram(pid), 0);
  int found = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValues; ++i) {
      DWORD value = 0;
      if (GetNumber(m_key, "w" + std::to_string(writer) + "-" + std::to_string(i), &value)) {
        EXPECT_EQ(value, static_cast<DWORD>(writer * 1000 + i));
        ++found;
      }
    }
  }
  EXPECT_EQ(found, kWriters * kValues);
}

TEST_F(RegistryProcessTest, KilledWriterLeavesOnlyWholeValues) {
  const pid_t writer = StartProgram({QL_REGISTRY_HELPER_PATH, "blobs"});
  ASSERT_GT(writer, 0);
  // Kill the writer in the middle of its work, once it has written a few rounds.
  DWORD round = 0;
  // Polls for about 10 seconds (2000 × 5 ms) until Round reaches 12; by then each of the four
  // slots has been rewritten three times, so the kill lands while slots are being overwritten.
  for (int poll = 0; poll < 2000 && !(GetNumber(m_key, "Round", &round) && round >= 12); ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(writer, SIGKILL);
  // A process ended by a signal is expected to report -1.
  EXPECT_EQ(WaitProgram(writer), -1);
  ASSERT_GE(round, 12u) << "the writer did not get going";

  for (int slot = 0; slot < 4; ++slot) {
    const std::string name = "Blob" + std::to_string(slot);
    const std::vector<BYTE> blob = GetBytes(m_key, name);
    ASSERT_EQ(blob.size(), 64u * 1024) << name;
    // Every byte must equal the first, since each round fills a blob with one byte value; a blob
    // caught between rounds r and r+1 would mix two values.
    EXPECT_EQ(std::count(blob.begin(), blob.end(), blob[0]), static_cast<long>(blob.size())) << name;
  }
  // Nothing is left locked.
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueEx(m_key, "After", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_SUCCESS);
}

TEST_F(RegistryProcessTest, ProcessesStartingTogetherAgreeOnOneMachineKey) {
  constexpr int kProcesses = 6;
  const std::string go = m_registry.Folder() + "/go";
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(StartProgram({QL_REGISTRY_HELPER_PATH, "protect", std::to_string(i), go}));
  }
  // Creating the go file releases all children at once, because each one polls for it after
  // starting, so they race to use the machine key.
  std::ofstream(go).put('!');
  for (const pid_t pid : children) EXPECT_EQ(WaitProgram(pid), 0);
  for (int i = 0; i < kProcesses; ++i) {
    std::vector<BYTE> blob = GetBytes(m_key, "Blob" + std::to_string(i));
    DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
    DATA_BLOB out{0, nullptr};
    // Unprotecting each child's blob here shows that all children and this process used the same
    // key.
    ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pbData), out.cbData), "child " + std::to_string(i));
    LocalFree(out.pbData);
  }
}

}  // namespace
