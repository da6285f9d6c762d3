// CFileFind over directory listings.
#include <qlafx/cfilefind.h>

#include <qlwin/path.h>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <memory>
#include <string>

BOOL CFileFind::FindFile(LPCSTR pattern) {
  Close();
  const std::string written = pattern ? pattern : "*.*";
  const size_t split = written.find_last_of("\\/");
  m_root = split == std::string::npos ? CString() : CString(written.substr(0, split + 1));
  std::string namePattern = split == std::string::npos ? written : written.substr(split + 1);
  // "*.*" stands for every name, with or without a dot.
  if (namePattern == "*.*") namePattern = "*";

  const std::string folder = ResolvePath(m_root.IsEmpty() ? "." : static_cast<LPCSTR>(m_root));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return FALSE;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (::fnmatch(namePattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
    struct stat info {};
    const std::string full = folder + "/" + entry->d_name;
    if (::stat(full.c_str(), &info) != 0) continue;
    m_matches.push_back(Match{entry->d_name, S_ISDIR(info.st_mode), static_cast<ULONGLONG>(info.st_size)});
  }
  m_next = 0;
  return m_matches.empty() ? FALSE : TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (m_next >= static_cast<int>(m_matches.size())) return FALSE;
  m_current = m_next++;
  return m_next < static_cast<int>(m_matches.size()) ? TRUE : FALSE;
}

void CFileFind::Close() {
  m_matches.clear();
  m_root.Empty();
  m_next = 0;
  m_current = -1;
}

const CFileFind::Match* CFileFind::current() const {
  return m_current >= 0 && m_current < static_cast<int>(m_matches.size()) ? &m_matches[static_cast<size_t>(m_current)]
                                                                          : nullptr;
}

CString CFileFind::GetFileName() const { return current() ? current()->name : CString(); }
CString CFileFind::GetFilePath() const { return current() ? m_root + current()->name : CString(); }
ULONGLONG CFileFind::GetLength() const { return current() ? current()->length : 0; }
BOOL CFileFind::IsDirectory() const { return current() && current()->directory; }
BOOL CFileFind::IsDots() const { return current() && (current()->name == "." || current()->name == ".."); }
