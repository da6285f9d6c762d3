// Every setting the close saves, filled with the values of one generation, so that a
// test tells settings saved whole (all of one generation) from a mix.
#pragma once

#include <monitor_settings.h>

#include <algorithm>
#include <climits>
#include <string>

struct SavedString {
  const char* name;
  CString CMonitorSettings::*field;
};
struct SavedNumber {
  const char* name;
  int CMonitorSettings::*field;
  bool flag;    // stored as 0 or 1
  int highest;  // the highest value the panels offer; a higher one is read as this
};

// Every setting but WorkDir, which is never saved.
inline const SavedString kSavedStrings[] = {
    {"CurrentDevice", &CMonitorSettings::m_strCurrentDevice},
    {"Mail_MailServer", &CMonitorSettings::m_strMailServer},
    {"Mail_UserName", &CMonitorSettings::m_strMailUserName},
    {"Mail_Password", &CMonitorSettings::m_strMailPassword},
    {"Mail_MailTo", &CMonitorSettings::m_strMailTo},
    {"Mail_MailFrom", &CMonitorSettings::m_strMailFrom},
    {"Mail_MailSubject", &CMonitorSettings::m_strMailSubject},
    {"Mail_MailContent", &CMonitorSettings::m_strMailContent},
    {"Alarm_SoundPath", &CMonitorSettings::m_strAlarmSoundPath},
    {"Alarm_ClipPath", &CMonitorSettings::m_strAlarmClipPath},
    {"Remote_Username", &CMonitorSettings::m_strRemoteUsername},
    {"Remote_Password", &CMonitorSettings::m_strRemotePassword},
};
inline const SavedNumber kSavedNumbers[] = {
    {"VideoSource", &CMonitorSettings::m_nVideoSource, false, INT_MAX},
    {"Alarm_Sound", &CMonitorSettings::m_bAlarmSound, true, 1},
    {"Alarm_Clip", &CMonitorSettings::m_bAlarmClip, true, 1},
    {"Alarm_Mail", &CMonitorSettings::m_bAlarmMail, true, 1},
    {"Alarm_HasLimit", &CMonitorSettings::m_bAlarmHasLimit, true, 1},
    {"Alarm_LimitSize", &CMonitorSettings::m_nAlarmLimitSize, false, INT_MAX},
    {"Alarm_Attach", &CMonitorSettings::m_nAlarmAttach, false, 5},
    {"Alarm_Interval", &CMonitorSettings::m_nAlarmInterval, false, 5},
    {"Sensitive_Interval", &CMonitorSettings::m_nSensitiveInterval, false, 30},
    {"Sensitive_Level", &CMonitorSettings::m_nSensitiveLevel, false, 5},
};

// Texts grow with the generation (a later save needs more room than an earlier one);
// flags are stored as 0 or 1, so they take the generation's lowest bit; numbers stay
// within the panels' choices (generations from 1 on).
inline CString GenerationText(const char* name, int generation) {
  return CString(("g" + std::to_string(generation) + " " + name + std::string(generation * 40, '.')).c_str());
}
inline int GenerationNumber(const SavedNumber& number, int generation) {
  return number.flag ? generation % 2 : std::min(generation, number.highest);
}

inline void SetGeneration(CMonitorSettings& settings, int generation) {
  for (const SavedString& s : kSavedStrings) settings.*s.field = GenerationText(s.name, generation);
  for (const SavedNumber& n : kSavedNumbers) settings.*n.field = GenerationNumber(n, generation);
}

// The generation every saved setting holds; -1 when they hold a mix.
inline int GenerationOf(const CMonitorSettings& settings) {
  for (int generation = 0; generation < 6; ++generation) {
    bool all = true;
    for (const SavedString& s : kSavedStrings) all = all && settings.*s.field == GenerationText(s.name, generation);
    for (const SavedNumber& n : kSavedNumbers) all = all && settings.*n.field == GenerationNumber(n, generation);
    if (all) return generation;
  }
  return -1;
}
