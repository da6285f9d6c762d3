/*
 * Checks CStreamSize, which starts at CIF and switches only on the exact widths 176 and 352. For
 * any other width, SetWidth returns FALSE and keeps the last size, along with its height and
 * encoder format code.
 */
#include "remote/stream_size.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamSizeTest, StartsAtCif) {
  const CStreamSize size;
  EXPECT_EQ(size.GetSizeCode(), STREAM_CIF);
  EXPECT_EQ(size.GetWidth(), 352);
  EXPECT_EQ(size.GetHeight(), 288);
  EXPECT_EQ(size.GetFormatCode(), 1);
}

TEST(StreamSizeTest, OnlyCifAndQcifWidthsSwitch) {
  const struct {
    int width;
    BOOL taken;
    int code, w, h, format;
  } steps[] = {
      {176, TRUE, STREAM_QCIF, 176, 144, 0},   {320, FALSE, STREAM_QCIF, 176, 144, 0},
      {352, TRUE, STREAM_CIF, 352, 288, 1},    {704, FALSE, STREAM_CIF, 352, 288, 1},
      {0, FALSE, STREAM_CIF, 352, 288, 1},     {176, TRUE, STREAM_QCIF, 176, 144, 0},
      {-176, FALSE, STREAM_QCIF, 176, 144, 0}, {144, FALSE, STREAM_QCIF, 176, 144, 0},
  };
  // One object serves every step, so each refused width shows the size chosen by an earlier step
  // still holds.
  CStreamSize size;
  for (const auto& s : steps) {
    EXPECT_EQ(size.SetWidth(s.width), s.taken) << s.width;
    EXPECT_EQ(size.GetSizeCode(), s.code) << s.width;
    EXPECT_EQ(size.GetWidth(), s.w) << s.width;
    EXPECT_EQ(size.GetHeight(), s.h) << s.width;
    EXPECT_EQ(size.GetFormatCode(), s.format) << s.width;
  }
}

}  // namespace
