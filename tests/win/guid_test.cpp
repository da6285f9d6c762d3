/*
 * Tests GUID text conversion. StringFromGUID2 writes the 38-character braced, upper-case form plus
 * a NUL and returns 39. CLSIDFromString accepts exactly that form, upper or lower case, and leaves
 * the GUID as it was when it fails.
 */
#include <qlwin/guid.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr GUID kSample = {0xC3F1DEEA, 0x1771, 0x4924, {0xB9, 0x75, 0x1F, 0x0B, 0xD6, 0xBD, 0xEC, 0x2E}};

TEST(GuidTest, PrintsUpperCaseBracedForm) {
  // Room for the text and its terminator; a buffer of GUID_STRING_LENGTH alone gives 0, so the
  // size passed must include the NUL.
  char text[GUID_STRING_LENGTH + 1];
  ASSERT_EQ(StringFromGUID2(kSample, text, sizeof text), 39);
  EXPECT_STREQ(text, "{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}");
  ASSERT_EQ(StringFromGUID2(GUID_NULL, text, sizeof text), 39);
  EXPECT_STREQ(text, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(StringFromGUID2(kSample, text, GUID_STRING_LENGTH), 0);
}

TEST(GuidTest, ParsesOnlyTheExactForm) {
  // The rejected forms are a missing brace, a trailing character, a non-hex digit, a wrong
  // separator, a misplaced hyphen, a leading space and an empty string.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}", true},   {"{c3f1deea-1771-4924-b975-1f0bd6bdec2e}", true},
      {"C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E", false},    {"{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E", false},
      {"{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}x", false}, {"{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2G}", false},
      {"{C3F1DEEA+1771-4924-B975-1F0BD6BDEC2E}", false},  {"{C3F1DEEA-17714-924-B975-1F0BD6BDEC2E}", false},
      {"{ 3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}", false},  {"", false},
  };
  for (const auto& c : cases) {
    GUID parsed = GUID_NULL;
    const HRESULT hr = CLSIDFromString(c.text, &parsed);
    if (c.ok) {
      EXPECT_EQ(hr, S_OK) << c.text;
      EXPECT_TRUE(IsEqualGUID(parsed, kSample)) << c.text;
    } else {
      EXPECT_EQ(hr, CO_E_CLASSSTRING) << c.text;
      // On failure the output keeps the GUID_NULL it was set to.
      EXPECT_TRUE(IsEqualGUID(parsed, GUID_NULL)) << c.text;
    }
  }
}

TEST(GuidTest, RoundTripsEveryByte) {
  GUID guid;
  auto* bytes = reinterpret_cast<BYTE*>(&guid);
  // Raw bytes 0x0F, 0x20, ... step 0x11, and the last one wraps to 0x0E: all sixteen differ, so a
  // field printed in the wrong byte order or place breaks the round trip.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<BYTE>(0x11 * i + 0x0F);
  char text[GUID_STRING_LENGTH + 1];
  ASSERT_EQ(StringFromGUID2(guid, text, sizeof text), 39);
  GUID back = GUID_NULL;
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(IsEqualGUID(back, guid)) << text;
}

}  // namespace
