// CFileFind: the files of one folder whose names match a pattern with '*' and '?',
// without regard to letter case. The pattern may be written with '\' separators; the
// paths handed out keep the folder as the pattern writes it.
#pragma once

#include <qlafx/cstring.h>

#include <string>
#include <vector>

class CFileFind {
 public:
  // "*.*" when no pattern is given. FALSE when nothing matches.
  BOOL FindFile(LPCSTR pattern = nullptr);
  // Moves to the next match; FALSE when the match it moved to is the last one (the
  // match is still valid then).
  BOOL FindNextFile();
  void Close();

  CString GetFileName() const;
  CString GetFilePath() const;
  CString GetRoot() const { return m_root; }
  ULONGLONG GetLength() const;
  BOOL IsDirectory() const;
  BOOL IsDots() const;

 private:
  // A match's name lies in m_names from nameOffset, ended by a NUL.
  struct Match {
    size_t nameOffset;
    bool directory;
    bool bLengthKnown;
    ULONGLONG length;
  };
  const Match* current() const;
  // The path of a name in the folder as the file system knows it.
  std::string PathOf(const char* pszName) const;
  const char* NameOf(const Match& match) const;

  CString m_root;
  std::string m_folder;
  std::vector<Match> m_matches;
  std::string m_names;
  int m_next = 0;  // the match FindNextFile moves to
  int m_current = -1;
};
