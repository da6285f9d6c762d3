// Private-profile (INI) reading.
#include <qlwin/profile.h>

#include <qlwin/path.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kBlanks = " \t\r\n\v\f";

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Strips one pair of matching single or double quotes; mismatched quotes or a lone quote stay as
// they are.
std::string unquoted(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

struct Entry {
  std::string key;
  std::string value;
};

// The entries of the first section of that name; false when there is none.
bool readSection(const std::string& path, const char* section, std::vector<Entry>* entries) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string line;
  bool inside = false;
  bool found = false;
  bool firstLine = true;
  while (std::getline(file, line)) {
    // The prefix is dropped from the first line only, so it cannot hide a leading '['.
    if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    firstLine = false;
    const std::string text = trimmed(line);
    if (!text.empty() && text.front() == '[') {
      if (found) break;  // only the first section of the name counts
      const size_t close = text.find(']');
      // A header with no ']' takes the rest of the line as its name.
      const std::string name = trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // Section names match ignoring case.
      inside = strcasecmp(name.c_str(), section) == 0;
      found = inside;
      continue;
    }
    // Lines starting with ';' are comments, and lines outside the matching section are skipped.
    if (!inside || text.empty() || text.front() == ';') continue;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
      // A line without '=' lists its whole text as a key with an empty value.
      entries->push_back(Entry{text, std::string()});
    } else {
      const std::string key = trimmed(text.substr(0, equals));
      // Key and value are trimmed and the value unquoted; an entry with an empty key is dropped.
      if (!key.empty()) entries->push_back(Entry{key, unquoted(trimmed(text.substr(equals + 1)))});
    }
  }
  return found;
}

DWORD copyValue(const std::string& value, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // Truncates to size-1 characters: size 4 with the value hello gives hel and returns 3.
  const DWORD count = std::min<DWORD>(static_cast<DWORD>(value.size()), size - 1);
  std::memcpy(buffer, value.data(), count);
  buffer[count] = '\0';
  return count;
}

DWORD copyList(const std::vector<Entry>& entries, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  DWORD used = 0;
  for (const Entry& entry : entries) {
    const DWORD length = static_cast<DWORD>(entry.key.size()) + 1;
    // Each key needs its length plus a zero, and one more zero must fit after the list. Example:
    // keys ab and cd with size 8 give ab0cd0 plus the final zero and return 6; with size 6 the
    // second key is cut to c, giving ab0c00, and 4 is returned.
    if (used + length + 1 > size) {
      // Cut: as much as fits, then two zeros.
      const DWORD room = size - 2 - used;
      std::memcpy(buffer + used, entry.key.data(), std::min<DWORD>(room, length - 1));
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + used, entry.key.c_str(), length);
    used += length;
  }
  buffer[used] = '\0';
  return used;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName) {
  std::string fallback = defaultValue ? defaultValue : "";
  // Trailing spaces of the default are removed; a default of only spaces becomes empty.
  fallback.erase(fallback.find_last_not_of(' ') == std::string::npos ? 0 : fallback.find_last_not_of(' ') + 1);
  // Without a section or file the default is copied, or an empty string when there is also no key.
  if (!section || !fileName) return copyValue(key ? fallback : std::string(), buffer, size);

  std::vector<Entry> entries;
  const bool found = readSection(ResolvePath(fileName), section, &entries);
  if (!key) {
    // A missing section gives an empty list, written as a single zero when the buffer has room.
    if (!found) entries.clear();
    return copyList(entries, buffer, size);
  }
  // Keys match ignoring case, and the first of any duplicates wins.
  for (const Entry& entry : entries)
    if (strcasecmp(entry.key.c_str(), key) == 0) return copyValue(entry.value, buffer, size);
  return copyValue(fallback, buffer, size);
}
