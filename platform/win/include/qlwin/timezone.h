// The local time zone under the Windows names: offsets from UTC in minutes, as
// UTC minus local time. Read from the C library's zone (TZ, else /etc/localtime).
#pragma once

#include <qlwin/types.h>

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;  // the zone has no daylight saving time
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// The offsets only; the names and transition dates of the Windows record are not
// offered. Local time = UTC - (Bias + StandardBias or DaylightBias).
struct TIME_ZONE_INFORMATION {
  LONG Bias;
  LONG StandardBias;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

// Fills the record for the zone in force now; the result says whether daylight
// saving time is in force.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);
