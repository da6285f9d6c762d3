#include "companion_log.h"

#include <unistd.h>

CCompanionLog::CCompanionLog(const char* path) {
  if (path && *path) m_file.reset(std::fopen(path, "ae"));
}

void CCompanionLog::Write(const std::string& line) {
  std::FILE* out = m_file ? m_file.get() : stderr;
  // Whole lines, at once: a test reads the log while the companion runs.
  std::fprintf(out, "plimsett[%d]: %s\n", static_cast<int>(getpid()), line.c_str());
  std::fflush(out);
}
