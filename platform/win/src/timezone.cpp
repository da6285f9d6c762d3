#include <qlwin/timezone.h>

#include <ctime>

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (info == nullptr) return TIME_ZONE_ID_INVALID;
  tzset();
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return TIME_ZONE_ID_INVALID;

  const long offsetNow = local.tm_gmtoff;  // seconds east of UTC, daylight saving included
  // The standard offset: the current one outside daylight saving time, else the
  // zone's standard offset (seconds west of UTC).
  const long standardOffset = local.tm_isdst > 0 ? -timezone : offsetNow;
  info->Bias = static_cast<LONG>(-standardOffset / 60);
  info->StandardBias = 0;
  // Outside daylight saving time the C library does not tell its offset; -60 is the
  // shift of nearly every zone that has one.
  if (local.tm_isdst > 0) {
    info->DaylightBias = static_cast<LONG>(-(offsetNow - standardOffset) / 60);
  } else {
    info->DaylightBias = daylight ? -60 : 0;
  }
  if (local.tm_isdst > 0) return TIME_ZONE_ID_DAYLIGHT;
  return daylight ? TIME_ZONE_ID_STANDARD : TIME_ZONE_ID_UNKNOWN;
}
