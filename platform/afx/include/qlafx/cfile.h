// CFile: the class library's binary file. Paths may be written with '\'.
#pragma once

#include <qlwin/types.h>

#include <cstdio>

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    typeBinary = 0x8000,
  };

  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile() { Close(); }

  // The sharing flags are accepted and not enforced.
  BOOL Open(LPCSTR fileName, UINT openFlags);
  UINT Read(void* buffer, UINT count);
  BOOL Write(const void* buffer, UINT count);
  ULONGLONG GetLength() const;
  void Close();

 private:
  std::FILE* m_file = nullptr;
};
