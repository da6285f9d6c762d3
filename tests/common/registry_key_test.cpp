/*
 * Tests CRegistryKey against keys under a fixed path; the fixture holds a TempRegistry and creates
 * the key in SetUp. Cases cover opening only keys that exist and refusing every read or write on a
 * key opened the wrong way or not at all. They also cover fixed-buffer strings that must fit,
 * reading a value as a number or as text whatever its stored type, round trips of numbers and
 * blobs, and a string form with no length limit. Failed reads must leave the caller's output as it
 * was, which sentinel values check.
 */
#include <common/registry_key.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char kKey[] = "Software\\Tessaro\\Quorbel Live";

// Writes a value exactly as given, bypassing the wrapper.
void Store(const char* name, DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  // An ASSERT here returns only from Store, not from the calling test, so the test goes on after a
  // failed store.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

class RegistryKeyTest : public ::testing::Test {
 protected:
  // Creates the key so every test can open it; the handle is closed at once.
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  TempRegistry m_registry;
};

TEST_F(RegistryKeyTest, OpensExistingKeysOnly) {
  CRegistryKey key;
  EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, "Software\\Tessaro\\Missing", TRUE));
  EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, "Software\\Tessaro\\Missing", FALSE));
  // Asking again after both failed opens shows that neither of them created the key.
  EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, "Software\\Tessaro\\Missing", TRUE)) << "no open created the key";
  // Key names match whatever their case.
  EXPECT_TRUE(key.Open(HKEY_LOCAL_MACHINE, "software\\TESSARO\\quorbel live", TRUE));
  EXPECT_TRUE(key.Close());
  EXPECT_TRUE(key.Close()) << "closing without a key is harmless";
}

TEST_F(RegistryKeyTest, EveryOperationNeedsTheRightKey) {
  CRegistryKey none;
  CRegistryKey read;
  CRegistryKey write;
  ASSERT_TRUE(read.Open(HKEY_LOCAL_MACHINE, kKey, TRUE));
  ASSERT_TRUE(write.Open(HKEY_LOCAL_MACHINE, kKey, FALSE));
  Store("Text", REG_SZ, "text");
  const BYTE bytes[] = {1, 2};
  // The unopened key is tried for both kinds of call, the read key only for writes and the write
  // key only for reads, and every call must fail.
  const struct {
    const char* what;
    CRegistryKey* key;
    bool readOperations;
  } cases[] = {
      {"no key", &none, false},
      {"no key", &none, true},
      {"a read key", &read, false},
      {"a write key", &write, true},
  };
  for (const auto& c : cases) {
    char buffer[REG_VALUE_BUFFER];
    DWORD number = 0;
    std::vector<BYTE> blob;
    DWORD type = 0;
    if (c.readOperations) {
      EXPECT_FALSE(c.key->QueryString("Text", buffer)) << c.what;
      EXPECT_FALSE(c.key->QueryDWORD("Text", &number)) << c.what;
      EXPECT_FALSE(c.key->QueryBinary("Text", &blob)) << c.what;
      EXPECT_FALSE(c.key->QueryType("Text", &type)) << c.what;
    } else {
      EXPECT_FALSE(c.key->SetString("Text", "new")) << c.what;
      EXPECT_FALSE(c.key->SetDWORD("Text", 1)) << c.what;
      EXPECT_FALSE(c.key->SetBinary("Text", bytes, sizeof bytes)) << c.what;
    }
  }
  char buffer[REG_VALUE_BUFFER];
  // The stored text is still intact after all the refused writes.
  ASSERT_TRUE(read.QueryString("Text", buffer));
  EXPECT_STREQ(buffer, "text");
  read.Close();
  write.Close();
}

TEST_F(RegistryKeyTest, StringsUpToTheBuffer) {
  CRegistryKey write;
  CRegistryKey read;
  ASSERT_TRUE(write.Open(HKEY_LOCAL_MACHINE, kKey, FALSE));
  ASSERT_TRUE(read.Open(HKEY_LOCAL_MACHINE, kKey, TRUE));
  // longest leaves exactly one byte of the buffer for the NUL; tooLong needs one byte more than
  // the buffer holds.
  const std::string longest(REG_VALUE_BUFFER - 1, 'L');
  const std::string tooLong(REG_VALUE_BUFFER, 'T');
  const struct {
    const char* what;
    std::string text;
    bool fits;
  } cases[] = {
      {"empty", "", true},
      {"short", "C:/Work Dir", true},
      {"259 characters", longest, true},
      {"260 characters", tooLong, false},
      {"far too long", std::string(5000, 'F'), false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write.SetString("Value", c.text.c_str())) << c.what;
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_TRUE(read.QueryType("Value", &type, &size)) << c.what;
    EXPECT_EQ(type, REG_SZ) << c.what;
    // SetString stores no NUL, so the reported size equals the text length, 0 for the empty case.
    EXPECT_EQ(size, c.text.size()) << c.what << ": stored without the NUL";
    char buffer[REG_VALUE_BUFFER];
    std::strcpy(buffer, "unchanged");
    // A string that does not fit makes QueryString fail and leaves the buffer holding "unchanged".
    EXPECT_EQ(read.QueryString("Value", buffer), c.fits) << c.what;
    EXPECT_EQ(std::string(buffer), c.fits ? c.text : "unchanged") << c.what;
  }
  // 259 characters stored with their NUL fill the buffer exactly.
  Store("WithNul", REG_SZ, longest + '\0');
  char buffer[REG_VALUE_BUFFER];
  ASSERT_TRUE(read.QueryString("WithNul", buffer));
  EXPECT_EQ(std::string(buffer), longest);
}

TEST_F(RegistryKeyTest, ValuesAreReadWhateverTheirType) {
  // A value reads as a number exactly when it is four bytes long, whatever its type. "FourBytes"
  // is built from a plain string literal, so it holds only the three bytes before the literal's
  // NUL and is not a number, while "FourText" keeps its NUL and is one.
  Store("Number", REG_DWORD, std::string("\x2A\0\0\0", 4));
  Store("FourBytes", REG_BINARY, "abc");
  Store("FourText", REG_SZ, std::string("abc\0", 4));
  Store("SixText", REG_SZ, "abcdef");
  Store("TwoBytes", REG_BINARY, "ab");
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, kKey, TRUE));
  const struct {
    const char* name;
    bool isNumber;
    DWORD number;
    bool isText;
    const char* text;
  } cases[] = {
      {"Number", true, 42, true, "*"},
      {"FourBytes", false, 0, true, "abc"},
      {"FourText", true, 0x00636261, true, "abc"},
      {"SixText", false, 0, true, "abcdef"},
      {"TwoBytes", false, 0, true, "ab"},
      {"Missing", false, 0, false, ""},
  };
  for (const auto& c : cases) {
    // The sentinel shows that a failed QueryDWORD leaves the output untouched.
    DWORD number = 0xDEAD;
    EXPECT_EQ(key.QueryDWORD(c.name, &number), c.isNumber) << c.name;
    EXPECT_EQ(number, c.isNumber ? c.number : 0xDEAD) << c.name;
    char text[REG_VALUE_BUFFER] = "";
    // Text is read from any type up to the first NUL; a missing value fails and leaves the empty
    // buffer.
    EXPECT_EQ(key.QueryString(c.name, text), c.isText) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
  }
  key.Close();
}

TEST_F(RegistryKeyTest, NumbersAndBinaryRoundTrip) {
  CRegistryKey write;
  ASSERT_TRUE(write.Open(HKEY_LOCAL_MACHINE, kKey, FALSE));
  // An empty blob, one with zero bytes inside, and one far larger than REG_VALUE_BUFFER.
  const std::vector<BYTE> blobs[] = {{}, {0, 1, 0, 2}, std::vector<BYTE>(20000, 0x5A)};
  int index = 0;
  for (const auto& blob : blobs) {
    const std::string name = "Blob" + std::to_string(index++);
    ASSERT_TRUE(write.SetBinary(name.c_str(), blob.data(), static_cast<DWORD>(blob.size())));
  }
  // 0 and 0xFFFFFFFF are the two ends of the DWORD range.
  for (const DWORD number : {0u, 1u, 0xFFFFFFFFu})
    ASSERT_TRUE(write.SetDWORD(("N" + std::to_string(number)).c_str(), number));
  write.Close();

  CRegistryKey read;
  ASSERT_TRUE(read.Open(HKEY_LOCAL_MACHINE, kKey, TRUE));
  index = 0;
  for (const auto& blob : blobs) {
    const std::string name = "Blob" + std::to_string(index++);
    // Starting with other content shows that a read replaces the vector, down to an empty one.
    std::vector<BYTE> back{9, 9};
    ASSERT_TRUE(read.QueryBinary(name.c_str(), &back)) << name;
    EXPECT_EQ(back, blob) << name;
    DWORD type = 0;
    ASSERT_TRUE(read.QueryType(name.c_str(), &type));
    EXPECT_EQ(type, REG_BINARY);
  }
  for (const DWORD number : {0u, 1u, 0xFFFFFFFFu}) {
    DWORD back = 7;
    ASSERT_TRUE(read.QueryDWORD(("N" + std::to_string(number)).c_str(), &back));
    EXPECT_EQ(back, number);
  }
  std::vector<BYTE> missing{1};
  EXPECT_FALSE(read.QueryBinary("Missing", &missing));
  // A failed read leaves the vector as it was.
  EXPECT_EQ(missing, std::vector<BYTE>{1});
  read.Close();
}

// The text form reads a value whole, however long, up to its first NUL if it has one.
TEST_F(RegistryKeyTest, TheTextFormReadsAValueWhole) {
  const std::string longText(5000, 'L');
  const struct {
    const char* what;
    std::string stored;
    std::string read;
  } cases[] = {
      {"empty", "", ""},
      {"longer than the buffer", longText, longText},
      {"stored with its NUL", longText + '\0', longText},
      {"bytes after a NUL", std::string("abc\0def", 7), "abc"},
  };
  CRegistryKey read;
  ASSERT_TRUE(read.Open(HKEY_LOCAL_MACHINE, kKey, TRUE));
  for (const auto& c : cases) {
    Store("Value", REG_SZ, c.stored);
    // The sentinel must be replaced even when the stored value is empty.
    std::string text = "before";
    EXPECT_TRUE(read.QueryString("Value", &text)) << c.what;
    EXPECT_EQ(text, c.read) << c.what;
  }
  std::string text = "before";
  EXPECT_FALSE(read.QueryString("Missing", &text));
  EXPECT_EQ(text, "before");
  CRegistryKey none;
  // A key never opened fails without touching the string.
  EXPECT_FALSE(none.QueryString("Value", &text));
  EXPECT_EQ(text, "before");
}

}  // namespace
