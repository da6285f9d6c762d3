// CTime.
#include <qlafx/ctime.h>

std::tm CTime::local() const {
  std::tm parts{};
  localtime_r(&m_time, &parts);
  return parts;
}

CString CTime::Format(const char* format) const {
  if (!format) return CString();
  const std::tm parts = local();
  char buffer[256];
  // strftime returns 0 when the result would not fit in 256 bytes, so an overlong format gives an
  // empty string.
  const size_t n = std::strftime(buffer, sizeof buffer, format, &parts);
  return CString(buffer, static_cast<int>(n));
}
