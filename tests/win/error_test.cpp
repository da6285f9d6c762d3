/*
 * Checks that the last-error value is kept per thread and that Win32 codes convert to the expected
 * HRESULT values.
 */
#include <qlwin/error.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(LastErrorTest, EachThreadKeepsItsOwnValue) {
  SetLastError(ERROR_ACCESS_DENIED);
  // A value that cannot be mistaken for ERROR_SUCCESS, so the thread's read is really checked.
  DWORD seenByOther = 0xFFFFFFFF;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_MORE_DATA);
  });
  other.join();
  // A new thread starts at ERROR_SUCCESS, and its own SetLastError does not reach the main thread.
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastErrorTest, Win32CodesBecomeFailureResults) {
  // ERROR_SUCCESS maps to S_OK, not to a failure code.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
  // The code 126 (0x7E) ends up in the low word under 0x8007, which sets the failure bit and the
  // Win32 facility.
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)), 0x8007007Eu);
  EXPECT_TRUE(FAILED(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
}

}  // namespace
