// A named mutex that one process at a time holds for the settings file in use, as a
// named mutex of one machine is held: processes on one settings file that create the
// same name meet, processes on settings files of their own never do.
//
// It is a locked file in the window folder (qlwin/mailbox.h), named after the mutex and
// the settings file's absolute path; nothing is made beside the settings file. The
// kernel lets go of it when its process ends, however it ends, so a copy that crashed
// never holds out the next. Where no window folder can be used, or the file cannot be
// opened, the mutex is not held and counts as not existing elsewhere.
#pragma once

#include <qlwin/types.h>

#include <string>

class CNamedMutex {
 public:
  explicit CNamedMutex(const char* lpszName);
  ~CNamedMutex();
  CNamedMutex(const CNamedMutex&) = delete;
  CNamedMutex& operator=(const CNamedMutex&) = delete;

  // TRUE when another process holds the mutex; this object then holds nothing.
  BOOL AlreadyExists() const { return m_bAlreadyExists; }
  BOOL Held() const { return m_fd >= 0; }
  // The absolute path of the settings file it is held for.
  const std::string& SettingsFile() const { return m_strSettingsFile; }

 private:
  int m_fd = -1;
  BOOL m_bAlreadyExists = FALSE;
  std::string m_strSettingsFile;
};
