/*
 * Pins the identifiers and names that other code relies on to fixed text. It also pins the
 * MOTION_ZONE record and the parameter and mode codes to fixed offsets, sizes and values, so any
 * change to these shared definitions fails here.
 */
#include <common/motion_control.h>
#include <common/settings_key.h>

#include <qlwin/guid.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

std::string Text(REFGUID guid) {
  char text[GUID_STRING_LENGTH + 1];
  // StringFromGUID2 writes the braced upper-case text form; the buffer holds it and its NUL.
  StringFromGUID2(guid, text, sizeof text);
  return text;
}

TEST(MotionControlTest, IdentifiersAsPublished) {
  EXPECT_EQ(Text(CLSID_MotionFilter), "{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}");
  EXPECT_EQ(Text(CLSID_MotionFilterProperties), "{17BEE2B0-C8D8-4626-9F87-46189B6052F7}");
  EXPECT_EQ(Text(IID_IMotionControl), "{6A82957E-B889-4E7A-9E81-8C5F6009D09B}");
  EXPECT_STREQ(MOTION_FILTER_NAME, "Tessaro Motion Detector");
  EXPECT_STREQ(QUORBEL_SETTINGS_KEY, "Software\\Tessaro\\Quorbel Live");
}

TEST(MotionControlTest, ZoneRecordLayout) {
  const struct {
    const char* field;
    size_t offset;
    size_t want;
  } fields[] = {
      {"bEnabled", offsetof(MOTION_ZONE, bEnabled), 0}, {"left", offsetof(MOTION_ZONE, left), 4},
      {"top", offsetof(MOTION_ZONE, top), 8},           {"right", offsetof(MOTION_ZONE, right), 12},
      {"bottom", offsetof(MOTION_ZONE, bottom), 16},    {"crColor", offsetof(MOTION_ZONE, crColor), 20},
      {"nMode", offsetof(MOTION_ZONE, nMode), 24},      {"nThreshold", offsetof(MOTION_ZONE, nThreshold), 28},
  };
  // The field name is streamed so a failure tells which offset moved.
  for (const auto& f : fields) EXPECT_EQ(f.offset, f.want) << f.field;
  MOTION_ZONE table[MOTION_ZONE_COUNT];
  EXPECT_EQ(sizeof table, 192u);
  // Aggregate initialisation in declaration order gives every field a negative value, which only
  // signed fields keep.
  const MOTION_ZONE negative{-1, -2, -3, -4, -5, -6, -7, -8};
  EXPECT_LT(negative.nThreshold, 0) << "fields are signed";
  EXPECT_EQ(MOTION_PARAM_ZONES, 1);
  EXPECT_EQ(MOTION_PARAM_INTERVAL, 2);
  EXPECT_EQ(MOTION_PARAM_SNAPSHOT, 3);
  EXPECT_EQ(MOTION_PARAM_ALARM, 4);
  EXPECT_EQ(MOTION_MODE_AREA, 1);
  EXPECT_EQ(MOTION_MODE_BORDER, 2);
}

}  // namespace
