/*
 * Tests the CryptProtectData and CryptUnprotectData pair as this layer provides them: round trips,
 * refusal of altered or foreign blobs with ERROR_INVALID_DATA, the machine key file, and argument
 * checks. Transform wraps both calls, so most tests take one path that copies the output into a
 * vector and frees it with LocalFree. Each CryptTest owns a fresh TempRegistry, so the key file is
 * absent when a test starts. The first protect creates machine.key in that folder, and later calls
 * read the same key back unchanged.
 */
#include <qlwin/crypt.h>
#include <qlwin/error.h>
#include <qlwin/memory.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Protects or unprotects; false when the call fails, with its last error in *error.
bool Transform(bool protect, const Bytes& in, Bytes* out, DWORD* error = nullptr) {
  // DATA_BLOB takes a non-const pointer, hence the const_cast; for an empty vector the size is 0
  // and data() may be null.
  DATA_BLOB input{static_cast<DWORD>(in.size()), const_cast<BYTE*>(in.data())};
  DATA_BLOB output{0, nullptr};
  // Clearing the last error first means a success leaves ERROR_SUCCESS in *error, which
  // KeyFileOpenToOthersIsRefusedAndKept compares against.
  SetLastError(ERROR_SUCCESS);
  const BOOL done =
      protect ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &output)
              : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &output);
  // The error is recorded on success as well as on failure, before any other call can change it.
  if (error) *error = GetLastError();
  // On failure *out is not touched, which DamagedBlobsAreRefused checks with its "untouched"
  // value.
  if (!done) return false;
  out->assign(output.pbData, output.pbData + output.cbData);
  // The output buffer belongs to the caller and is released with LocalFree once copied.
  LocalFree(output.pbData);
  return true;
}

bool Protect(const Bytes& in, Bytes* out, DWORD* error = nullptr) { return Transform(true, in, out, error); }
bool Unprotect(const Bytes& in, Bytes* out, DWORD* error = nullptr) { return Transform(false, in, out, error); }

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An empty needle matches at begin(), so this is true for any non-empty haystack and false only
// when the haystack is empty too.
bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class CryptTest : public ::testing::Test {
 protected:
  // The key file sits in the temporary registry's folder, so each test gets its own key.
  std::string KeyFile() const { return m_registry.Folder() + "/machine.key"; }
  TempRegistry m_registry;
};

TEST_F(CryptTest, RoundTripsAndHidesTheText) {
  // Empty, short, an embedded NUL (length 8 given explicitly, since a C string would stop at the
  // NUL), and a large run of one byte value.
  const Bytes cases[] = {
      Bytes(),
      ToBytes("secret"),
      ToBytes(std::string("with\0nul", 8)),
      Bytes(10000, 0xA5),
  };
  for (const Bytes& text : cases) {
    Bytes blob;
    ASSERT_TRUE(Protect(text, &blob)) << text.size();
    // Protected output is longer than the input in every case, the empty input included.
    EXPECT_GT(blob.size(), text.size());
    // Very short texts could turn up in the blob by chance, so only texts of four bytes or more
    // are searched for.
    if (text.size() >= 4) {
      EXPECT_FALSE(Contains(blob, text)) << text.size();
    }
    Bytes back;
    ASSERT_TRUE(Unprotect(blob, &back)) << text.size();
    EXPECT_EQ(back, text);
  }
  // The same text protects differently each time.
  Bytes first;
  Bytes second;
  ASSERT_TRUE(Protect(ToBytes("secret"), &first));
  ASSERT_TRUE(Protect(ToBytes("secret"), &second));
  // Two blobs of the same text differ, so protection does not give the same output on each call.
  EXPECT_NE(first, second);
}

TEST_F(CryptTest, DamagedBlobsAreRefused) {
  Bytes blob;
  ASSERT_TRUE(Protect(ToBytes("a password"), &blob));
  // Each damaged copy flips the lowest bit of one byte at the given offset; the original blob is
  // left intact for the other cases.
  auto flipped = [&blob](size_t at) {
    Bytes damaged = blob;
    damaged[at] ^= 0x01;
    return damaged;
  };
  // Every case must fail with ERROR_INVALID_DATA: single flipped bytes at the offsets the names
  // give, a blob one byte short or long, its first 28 bytes, nothing at all, and plain text that
  // was never protected.
  const struct {
    const char* what;
    Bytes blob;
  } cases[] = {
      {"a changed mark", flipped(0)},
      {"a changed nonce", flipped(10)},
      {"a changed tag", flipped(30)},
      {"a changed last byte", flipped(blob.size() - 1)},
      {"a cut blob", Bytes(blob.begin(), blob.end() - 1)},
      {"a longer blob",
       [&blob] {
         Bytes longer = blob;
         longer.push_back(0);
         return longer;
       }()},
      {"only the header", Bytes(blob.begin(), blob.begin() + 28)},
      {"nothing", Bytes()},
      {"text in clear", ToBytes("a password that was never protected")},
  };
  for (const auto& c : cases) {
    // A value that survives only if Unprotect leaves the output alone on failure.
    Bytes out = ToBytes("untouched");
    DWORD error = ERROR_SUCCESS;
    EXPECT_FALSE(Unprotect(c.blob, &out, &error)) << c.what;
    EXPECT_EQ(error, ERROR_INVALID_DATA) << c.what;
    EXPECT_EQ(out, ToBytes("untouched")) << c.what;
  }
}

TEST_F(CryptTest, KeyFileIsMadeOncePrivately) {
  // A fresh registry folder has no key yet; the first Protect must make it.
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
  Bytes blob;
  ASSERT_TRUE(Protect(ToBytes("x"), &blob));
  struct stat info;
  ASSERT_EQ(stat(KeyFile().c_str(), &info), 0);
  // Only the owner may read and write it (exactly 0600), and the key is 32 bytes.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  std::ifstream file(KeyFile(), std::ios::binary);
  const Bytes key((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Bytes again;
  // A second Protect must reuse the key, so its bytes are unchanged.
  ASSERT_TRUE(Protect(ToBytes("y"), &again));
  std::ifstream reread(KeyFile(), std::ios::binary);
  EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(reread)), std::istreambuf_iterator<char>()), key);
  // Only the key file is left beside the registry: no temporary files.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_registry.Folder())) {
    // Any name that starts with machine.key counts, so a temporary left beside the key would raise
    // the count above 1.
    if (entry.path().filename().string().rfind("machine.key", 0) == 0) ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(CryptTest, BlobFromAnotherMachineIsRefused) {
  Bytes blob;
  ASSERT_TRUE(Protect(ToBytes("from elsewhere"), &blob));
  // With the key gone, the blob sealed under it must be refused as data that cannot be opened.
  ASSERT_TRUE(std::filesystem::remove(KeyFile()));
  Bytes out;
  DWORD error = ERROR_SUCCESS;
  EXPECT_FALSE(Unprotect(blob, &out, &error));
  EXPECT_EQ(error, ERROR_INVALID_DATA);
}

TEST_F(CryptTest, DamagedKeyFileIsReportedAndKept) {
  {
    // A 5-byte file where a 32-byte key is expected.
    std::ofstream file(KeyFile(), std::ios::binary);
    file << "short";
  }
  // Owner-only rights, so the refusal comes from the file's length and not from the permission
  // check.
  std::filesystem::permissions(KeyFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  Bytes blob;
  DWORD error = ERROR_SUCCESS;
  EXPECT_FALSE(Protect(ToBytes("x"), &blob, &error));
  EXPECT_EQ(error, ERROR_INVALID_DATA);
  // The short file is reported but not replaced: it still holds its 5 bytes.
  EXPECT_EQ(std::filesystem::file_size(KeyFile()), 5u);
}

// Like ssh with its keys: a key that group or others may read or change, or that another
// user owns, is refused; no new key is made over it and the file stays as it was.
TEST_F(CryptTest, KeyFileOpenToOthersIsRefusedAndKept) {
  Bytes blob;
  // This first Protect creates the key; its bytes are compared after every case.
  ASSERT_TRUE(Protect(ToBytes("sealed before"), &blob));
  std::ifstream file(KeyFile(), std::ios::binary);
  const Bytes key((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  struct Case {
    const char* name;
    mode_t mode;
    bool bOtherOwner;
    bool bTrusted;
  };
  // bTrusted says whether both calls should succeed: modes 0600 and 0400 do, while any group or
  // others bit (even execute alone, 0601) or another owner gives ERROR_ACCESS_DENIED.
  const Case cases[] = {
      {"owner only", 0600, false, true},       {"read-only for the owner", 0400, false, true},
      {"group may read", 0640, false, false},  {"others may read", 0604, false, false},
      {"group may write", 0620, false, false}, {"others may run", 0601, false, false},
      {"another user's", 0600, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(KeyFile().c_str(), c.mode), 0);
    // Giving the file to another uid works only for the superuser; otherwise that case is skipped.
    if (c.bOtherOwner && chown(KeyFile().c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
      continue;  // only the superuser can give a file away
    }
    Bytes out;
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(Unprotect(blob, &out, &error), c.bTrusted);
    EXPECT_EQ(error, c.bTrusted ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_ACCESS_DENIED));
    // Protect is refused on the same modes as Unprotect, and out is reused only as a target.
    EXPECT_EQ(Protect(ToBytes("x"), &out, &error), c.bTrusted);
    EXPECT_EQ(error, c.bTrusted ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_ACCESS_DENIED));
    std::ifstream reread(KeyFile(), std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(reread)), std::istreambuf_iterator<char>()), key);
    if (c.bOtherOwner) {
      // The file goes back to this user so the later cases start from a file it owns.
      ASSERT_EQ(chown(KeyFile().c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
    }
  }
}

// The array initializer makes the four calls in order, so the entropy call is the last one made.
TEST_F(CryptTest, ArgumentsTheServiceDoesNotTake) {
  BYTE byte = 1;
  DATA_BLOB in{1, &byte};
  DATA_BLOB entropy{1, &byte};
  DATA_BLOB out{0, nullptr};
  // A nonzero size with a null pointer.
  DATA_BLOB missing{4, nullptr};
  const struct {
    const char* what;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"no input", CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out), ERROR_INVALID_PARAMETER},
      {"no output", CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr), ERROR_INVALID_PARAMETER},
      {"bytes without data", CryptUnprotectData(&missing, nullptr, nullptr, nullptr, nullptr, 0, &out),
       ERROR_INVALID_PARAMETER},
      {"entropy", CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, 0, &out), ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.result) << c.what;
  // The last error belongs to the last call only.
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // No failing call wrote an output buffer.
  EXPECT_EQ(out.pbData, nullptr);
}

}  // namespace
