/*
 * Holds the commands the companion sends at an alarm episode's begin, on each repeat and at its
 * end, plus the length of a minute. LoadScript parses a script into a copy of the current policy
 * and copies it back only when every line is accepted. A script therefore changes only the lists
 * and the minute it names. RepeatInterval picks 1, 3 or 5 minutes from the alarm code, and
 * CodeName turns any code into text for the log.
 */
#include "companion_policy.h"

#include <cstdio>
#include <limits>
#include <sstream>

namespace {

struct NamedCode {
  const char* name;
  WPARAM code;
};

// Every code of the contract, in both directions, so that CodeName can name each of them.
constexpr NamedCode kCodes[] = {
    {"ALARM_BEGIN", ALARM_BEGIN},
    {"ALARM_END", ALARM_END},
    {"ALARM_SNAPSHOT", ALARM_SNAPSHOT},
    {"ALARM_MAIL", ALARM_MAIL},
    {"ALARM_MAIL_ATTACH", ALARM_MAIL_ATTACH},
    {"ALARM_CLIP_START", ALARM_CLIP_START},
    {"ALARM_CLIP_STOP", ALARM_CLIP_STOP},
    {"ALARM_SOUND_START", ALARM_SOUND_START},
    {"ALARM_SOUND_STOP", ALARM_SOUND_STOP},
    {"ALARM_SNAPSHOT_BURST", ALARM_SNAPSHOT_BURST},
    {"APP_CLOSING", APP_CLOSING},
};

// The commands to the main window are the contiguous codes from ALARM_SNAPSHOT to
// ALARM_SNAPSHOT_BURST. ALARM_BEGIN, ALARM_END and APP_CLOSING fall outside that range, so a
// script cannot list them.
bool IsCommand(WPARAM code) { return code >= ALARM_SNAPSHOT && code <= ALARM_SNAPSHOT_BURST; }

bool CommandByName(const std::string& name, WPARAM* code) {
  for (const NamedCode& entry : kCodes)
    if (name == entry.name && IsCommand(entry.code)) {
      *code = entry.code;
      return true;
    }
  return false;
}

}  // namespace

std::string CodeName(WPARAM code) {
  for (const NamedCode& entry : kCodes)
    if (entry.code == code) return entry.name;
  char number[32];
  // A code missing from the table is shown in hexadecimal, so 0x700 is logged as "0x700".
  std::snprintf(number, sizeof number, "0x%llX", static_cast<unsigned long long>(code));
  return number;
}

CCompanionPolicy::CCompanionPolicy()
    : m_begin{ALARM_SOUND_START, ALARM_SNAPSHOT_BURST, ALARM_MAIL_ATTACH, ALARM_CLIP_START},
      m_repeat{ALARM_SNAPSHOT_BURST, ALARM_MAIL_ATTACH},
      m_end{ALARM_CLIP_STOP, ALARM_SOUND_STOP},
      m_minute(60000) {}

bool CCompanionPolicy::LoadScript(const std::string& text, std::string* error) {
  // Parsing goes into a copy. An error on any line returns before the final assignment, leaving
  // this policy as it was.
  CCompanionPolicy loaded = *this;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = "line " + std::to_string(number) + ": ";
    // Text from '#' on is a comment, and a line with no word left is skipped.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "minute") {
      unsigned long milliseconds = 0;
      std::string rest;
      // The limit keeps five minutes, the longest interval, within int: five times the largest
      // accepted value is at most INT_MAX.
      if (!(words >> milliseconds) || (words >> rest) || milliseconds == 0 ||
          milliseconds > std::numeric_limits<int>::max() / 5) {
        *error = where + "minute takes one length in milliseconds, from 1 to " +
                 std::to_string(std::numeric_limits<int>::max() / 5);
        return false;
      }
      loaded.m_minute = static_cast<unsigned>(milliseconds);
      continue;
    }
    std::vector<WPARAM>* list = keyword == "begin"    ? &loaded.m_begin
                                : keyword == "repeat" ? &loaded.m_repeat
                                : keyword == "end"    ? &loaded.m_end
                                                      : nullptr;
    if (!list) {
      *error = where + "unknown keyword \"" + keyword + "\"";
      return false;
    }
    // A list keyword replaces its whole list. A line with no names empties it, and a later line
    // for the same keyword overrides an earlier one.
    list->clear();
    for (std::string name; words >> name;) {
      WPARAM code = 0;
      if (!CommandByName(name, &code)) {
        *error = where + "\"" + name + "\" is no command to the main window";
        return false;
      }
      list->push_back(code);
    }
  }
  *this = loaded;
  return true;
}

unsigned CCompanionPolicy::RepeatInterval(LPARAM alarmCode) const {
  static constexpr unsigned kMinutes[] = {1, 3, 5};
  // There are three codes per interval. For example, 1610 gives (1610 - 1604) / 3 = 2, so 5
  // minutes, which is 300000 ms with the default minute. Any code outside 1604..1612 is treated as
  // 1608, which gives 3 minutes.
  const LPARAM code = alarmCode >= FIRST_ALARM_CODE && alarmCode <= LAST_ALARM_CODE ? alarmCode : 1608;
  return kMinutes[(code - FIRST_ALARM_CODE) / 3] * m_minute;
}
