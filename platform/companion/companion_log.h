// The companion's log: one line for each thing received, sent or decided, to the file
// named in PLIMSETT_LOG (appended) or else to standard error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class CCompanionLog {
 public:
  explicit CCompanionLog(const char* path);
  void Write(const std::string& line);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> m_file;
};
