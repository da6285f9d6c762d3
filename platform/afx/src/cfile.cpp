// CFile over the C library's streams.
#include <qlafx/cfile.h>

#include <qlwin/path.h>

#include <sys/stat.h>

// Closes any open file first. The low two flag bits choose access. Writing without modeCreate uses
// "r+b", which keeps the existing contents and fails if the file is absent, whereas "wb" would
// truncate or create it. Any other access value opens the file read-only.
BOOL CFile::Open(LPCSTR fileName, UINT openFlags) {
  Close();
  if (!fileName) return FALSE;
  const std::string path = ResolvePath(fileName);
  const UINT access = openFlags & 0x3;
  const char* mode = "rb";
  if (access == modeWrite) mode = (openFlags & modeCreate) ? "wb" : "r+b";
  if (access == modeReadWrite) mode = (openFlags & modeCreate) ? "w+b" : "r+b";
  m_file = std::fopen(path.c_str(), mode);
  if (!m_file) return FALSE;
  struct stat info;
  // A folder opens but is no file.
  if (::fstat(fileno(m_file), &info) != 0 || !S_ISREG(info.st_mode)) {
    // Closes the folder or non-regular stream again and reports failure.
    Close();
    return FALSE;
  }
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (!m_file || !buffer) return 0;
  // Returns the number of bytes read: 0 at the end of the file, on error, with no file open, or
  // with a null buffer.
  return static_cast<UINT>(std::fread(buffer, 1, count, m_file));
}

BOOL CFile::Write(const void* buffer, UINT count) {
  // A null buffer is allowed only with a zero count.
  if (!m_file || (!buffer && count)) return FALSE;
  return std::fwrite(buffer, 1, count, m_file) == count;
}

ULONGLONG CFile::GetLength() const {
  struct stat info;
  // Reports the size from fstat, and 0 when no file is open or the stat fails.
  if (!m_file || ::fstat(fileno(m_file), &info) != 0) return 0;
  return static_cast<ULONGLONG>(info.st_size);
}

void CFile::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}
