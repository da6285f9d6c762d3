// CFileFind over directory listings.
#include <qlafx/cfilefind.h>

#include <qlwin/path.h>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>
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

  // The root is kept as written for GetFilePath; the resolved folder is used for opening and stat
  // calls.
  m_folder = ResolvePath(m_root.IsEmpty() ? "." : static_cast<LPCSTR>(m_root));
  // The closedir deleter closes the listing on every return path.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(m_folder.c_str()), &::closedir);
  if (!dir) return FALSE;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (::fnmatch(namePattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
    // The listing tells files from folders; only links, which count as what they lead
    // to, and file systems that do not say are looked at one by one. A length not
    // known yet is looked up when asked for.
    Match match{m_names.size(), entry->d_type == DT_DIR, false, 0};
    if (entry->d_type != DT_REG && entry->d_type != DT_DIR) {
      struct stat info {};
      // An entry that cannot be looked up is left out of the matches.
      if (::stat(PathOf(entry->d_name).c_str(), &info) != 0) continue;
      match.directory = S_ISDIR(info.st_mode);
      match.bLengthKnown = true;
      match.length = static_cast<ULONGLONG>(info.st_size);
    }
    // Names are packed into one string, each followed by its null, and each match records where
    // its name starts: "a" then "bc" give "a\0bc\0" with offsets 0 and 2.
    m_names.append(entry->d_name, std::strlen(entry->d_name) + 1);
    m_matches.push_back(match);
  }
  m_next = 0;
  return m_matches.empty() ? FALSE : TRUE;
}

// Each call makes the next match current and returns TRUE only while more remain, so the call that
// reaches the last match returns FALSE yet still makes it current. With two matches, the first
// call returns TRUE at match 0 and the second returns FALSE at match 1.
BOOL CFileFind::FindNextFile() {
  if (m_next >= static_cast<int>(m_matches.size())) return FALSE;
  m_current = m_next++;
  return m_next < static_cast<int>(m_matches.size()) ? TRUE : FALSE;
}

void CFileFind::Close() {
  m_matches.clear();
  m_names.clear();
  m_root.Empty();
  m_folder.clear();
  m_next = 0;
  m_current = -1;
}

std::string CFileFind::PathOf(const char* pszName) const { return m_folder + "/" + pszName; }

const CFileFind::Match* CFileFind::current() const {
  // Null before the first FindNextFile, since m_current starts at -1, and after Close.
  return m_current >= 0 && m_current < static_cast<int>(m_matches.size()) ? &m_matches[static_cast<size_t>(m_current)]
                                                                          : nullptr;
}

const char* CFileFind::NameOf(const Match& match) const { return m_names.c_str() + match.nameOffset; }

CString CFileFind::GetFileName() const { return current() ? CString(NameOf(*current())) : CString(); }
// Built from the root as written, not the resolved folder.
CString CFileFind::GetFilePath() const { return current() ? m_root + NameOf(*current()) : CString(); }
ULONGLONG CFileFind::GetLength() const {
  const Match* match = current();
  if (!match) return 0;
  // When the listing did not give a length, it is looked up now; a failed lookup gives 0.
  if (match->bLengthKnown) return match->length;
  struct stat info {};
  return ::stat(PathOf(NameOf(*match)).c_str(), &info) == 0 ? static_cast<ULONGLONG>(info.st_size) : 0;
}
BOOL CFileFind::IsDirectory() const { return current() && current()->directory; }
BOOL CFileFind::IsDots() const {
  return current() && (std::strcmp(NameOf(*current()), ".") == 0 || std::strcmp(NameOf(*current()), "..") == 0);
}
