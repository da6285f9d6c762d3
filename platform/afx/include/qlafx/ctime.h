// CTime: a point in time in whole seconds, read in local time.
#pragma once

#include <qlafx/cstring.h>

#include <ctime>

class CTime {
 public:
  CTime() = default;
  explicit CTime(std::time_t time) : m_time(time) {}

  static CTime GetCurrentTime() { return CTime(std::time(nullptr)); }
  std::time_t GetTime() const { return m_time; }

  int GetYear() const { return local().tm_year + 1900; }
  int GetMonth() const { return local().tm_mon + 1; }
  int GetDay() const { return local().tm_mday; }
  int GetHour() const { return local().tm_hour; }
  int GetMinute() const { return local().tm_min; }
  int GetSecond() const { return local().tm_sec; }
  int GetDayOfWeek() const { return local().tm_wday + 1; }  // 1 is Sunday
  // strftime conversions in the current locale.
  CString Format(const char* format) const;

  bool operator==(const CTime& other) const { return m_time == other.m_time; }
  bool operator<(const CTime& other) const { return m_time < other.m_time; }

 private:
  std::tm local() const;
  std::time_t m_time = 0;
};
