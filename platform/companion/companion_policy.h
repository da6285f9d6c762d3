// What the companion commands for an alarm episode. The usual policy: at the begin the
// alarm sound, a snapshot burst, the alarm mail with its attachments and a clip; every
// N minutes while the episode lasts (N being the interval in the alarm code) a new burst
// and mail; at the end the clip and the sound stop. A script file may replace any of the
// three lists and the length of a minute (for tests):
//
//   # comment
//   begin  ALARM_SOUND_START ALARM_SNAPSHOT_BURST ALARM_MAIL_ATTACH ALARM_CLIP_START
//   repeat ALARM_SNAPSHOT_BURST ALARM_MAIL_ATTACH
//   end    ALARM_CLIP_STOP ALARM_SOUND_STOP
//   minute 60000
#pragma once

#include "companion_codes.h"

#include <string>
#include <vector>

class CCompanionPolicy {
 public:
  CCompanionPolicy();

  // Reads a script; on failure nothing changes and the reason (with its line) is given.
  bool LoadScript(const std::string& text, std::string* error);

  // The repeat interval of an episode in milliseconds. A code outside the table counts
  // as the main window's own fallback, 1608 (3 minutes).
  unsigned RepeatInterval(LPARAM alarmCode) const;

  const std::vector<WPARAM>& BeginCommands() const { return m_begin; }
  const std::vector<WPARAM>& RepeatCommands() const { return m_repeat; }
  const std::vector<WPARAM>& EndCommands() const { return m_end; }

 private:
  std::vector<WPARAM> m_begin;
  std::vector<WPARAM> m_repeat;
  std::vector<WPARAM> m_end;
  unsigned m_minute;  // milliseconds
};

// The name of a code of the contract, or its number in hexadecimal.
std::string CodeName(WPARAM code);
