// An advisory lock on a folder, shared or exclusive, held between processes for the life
// of the object.
#pragma once

#include <string>

class FolderLock {
 public:
  enum Mode { kShared, kExclusive };

  // Waits for the lock. A folder that cannot be opened or locked leaves it not held.
  FolderLock(const std::string& folder, Mode mode);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool Held() const { return m_error == 0; }
  // The errno value of the failure when not held.
  int Error() const { return m_error; }

 private:
  int m_fd = -1;
  int m_error = 0;
};
