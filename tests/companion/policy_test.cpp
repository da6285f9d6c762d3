// The companion's policy: the usual command lists, the interval in the alarm code, scripts.
#include "companion_policy.h"

#include <gtest/gtest.h>

namespace {

using Commands = std::vector<WPARAM>;

TEST(CompanionPolicyTest, UsualPolicy) {
  const CCompanionPolicy policy;
  // With no script loaded the three lists hold exactly these commands in this order, and the
  // vector comparison fails on a reordering as well as on a missing command.
  EXPECT_EQ(policy.BeginCommands(),
            (Commands{ALARM_SOUND_START, ALARM_SNAPSHOT_BURST, ALARM_MAIL_ATTACH, ALARM_CLIP_START}));
  EXPECT_EQ(policy.RepeatCommands(), (Commands{ALARM_SNAPSHOT_BURST, ALARM_MAIL_ATTACH}));
  EXPECT_EQ(policy.EndCommands(), (Commands{ALARM_CLIP_STOP, ALARM_SOUND_STOP}));
}

TEST(CompanionPolicyTest, IntervalComesFromTheAlarmCode) {
  const CCompanionPolicy policy;
  const struct {
    LPARAM code;
    unsigned minutes;
  } cases[] = {
      {1604, 1},
      {1605, 1},
      {1606, 1},
      {1607, 3},
      {1608, 3},
      {1609, 3},
      {1610, 5},
      {1611, 5},
      {1612, 5},
      // Outside the table: what the main window itself falls back on, 1608.
      {1603, 3},
      {1613, 3},
      {0, 3},
      {-1604, 3},
  };
  // The interval is in milliseconds: code 1610 falls in the five-minute band, so 5 × 60000 =
  // 300000, and the code streamed after a failure names the failing case.
  for (const auto& c : cases) EXPECT_EQ(policy.RepeatInterval(c.code), c.minutes * 60000u) << c.code;
}

TEST(CompanionPolicyTest, ScriptReplacesWhatItNames) {
  CCompanionPolicy policy;
  std::string error;
  // Text after # and blank lines are skipped, and only the keywords the script names are replaced,
  // so the end list stays the usual one.
  ASSERT_TRUE(
      policy.LoadScript("# short minutes for a test\n"
                        "minute 20\n"
                        "\n"
                        "begin ALARM_SNAPSHOT ALARM_MAIL   # no clip\n"
                        "repeat\n",
                        &error))
      << error;
  EXPECT_EQ(policy.BeginCommands(), (Commands{ALARM_SNAPSHOT, ALARM_MAIL}));
  // A keyword with no commands after it is accepted and empties that list.
  EXPECT_TRUE(policy.RepeatCommands().empty());
  EXPECT_EQ(policy.EndCommands(), (Commands{ALARM_CLIP_STOP, ALARM_SOUND_STOP}));
  // minute 20 makes one minute last 20 ms, so code 1610's five minutes give 5 × 20 = 100.
  EXPECT_EQ(policy.RepeatInterval(1610), 100u);
}

// Each message starts with the line of the first bad line, counted from 1; command names must
// match exactly, case included, and neither numbers nor other known codes are taken as commands.
TEST(CompanionPolicyTest, BadScriptChangesNothingAndSaysWhere) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"minute 0\n", "line 1: minute takes one length"},
      {"minute\n", "line 1: minute takes one length"},
      {"minute 5 6\n", "line 1: minute takes one length"},
      {"minute 5\nend XYZ\n", "line 2: \"XYZ\" is no command"},
      {"minute -5\n", "line 1: minute takes one length"},
      {"minute 99999999999\n", "line 1: minute takes one length"},
      {"begin ALARM_SOUND_START\nbegin ALARM_BEGIN\n", "line 2: \"ALARM_BEGIN\" is no command"},
      {"end APP_CLOSING\n", "line 1: \"APP_CLOSING\" is no command"},
      {"end alarm_sound_stop\n", "line 1: \"alarm_sound_stop\" is no command"},
      {"end 0x638\n", "line 1: \"0x638\" is no command"},
      {"\n\nrepeats ALARM_MAIL\n", "line 3: unknown keyword \"repeats\""},
  };
  const CCompanionPolicy usual;
  for (const auto& c : cases) {
    // Each case gets a fresh policy, so every failed load starts from the usual state.
    CCompanionPolicy policy;
    std::string error;
    EXPECT_FALSE(policy.LoadScript(c.script, &error)) << c.script;
    // rfind at position 0 checks only that the error begins with the expected text, so more may
    // follow it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    // Good lines before the bad one are not applied either.
    EXPECT_EQ(policy.BeginCommands(), usual.BeginCommands()) << c.script;
    EXPECT_EQ(policy.EndCommands(), usual.EndCommands()) << c.script;
    // 60000 for code 1604 shows that an earlier good minute line, as in the fourth case, was not
    // kept.
    EXPECT_EQ(policy.RepeatInterval(1604), 60000u) << c.script;
  }
}

TEST(CompanionPolicyTest, CodesHaveTheirNames) {
  EXPECT_EQ(CodeName(ALARM_BEGIN), "ALARM_BEGIN");
  EXPECT_EQ(CodeName(ALARM_SNAPSHOT_BURST), "ALARM_SNAPSHOT_BURST");
  EXPECT_EQ(CodeName(APP_CLOSING), "APP_CLOSING");
  // A value without a name comes back as its hexadecimal text.
  EXPECT_EQ(CodeName(0x640), "0x640");
}

}  // namespace
