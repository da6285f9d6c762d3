#include "mail_body_part.h"

#include "mail_address.h"
#include "mail_seams.h"

#include <qlwin/error.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kBase64LineLength = 76;

// Hands a wire piece out as a new NUL-terminated buffer.
void HandOut(const std::string& piece, char** ppBuf, int* pnLen) {
  auto buffer = std::make_unique<char[]>(piece.size() + 1);
  std::memcpy(buffer.get(), piece.data(), piece.size());
  buffer[piece.size()] = '\0';
  *ppBuf = buffer.release();
  *pnLen = static_cast<int>(piece.size());
}

// Whether an attachment of this many bytes fits the int length its lined Base64 text is
// handed out with.
bool FitsTheWire(unsigned long long size) {
  const unsigned long long encoded = (size + 2) / 3 * 4ULL;
  const unsigned long long lined = encoded + 2 * ((encoded + kBase64LineLength - 1) / kBase64LineLength);
  return lined < INT_MAX;
}

// Reads a whole file; false with errno set when it cannot be opened, measured or read,
// is not a regular file (EISDIR), or is too large to be attached (EFBIG).
bool ReadWholeFile(const CString& path, std::string& contents) {
  // Opening a FIFO would wait for a writer, and opening a device may do what the device
  // does on opening: neither is opened. The open itself never waits, should the file have
  // been replaced in between.
  struct stat named {};
  if (stat(path, &named) != 0) return false;
  if (!S_ISREG(named.st_mode)) {
    errno = EISDIR;
    return false;
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = fstat(fd, &status) == 0;
  if (ok && !S_ISREG(status.st_mode)) {
    errno = EISDIR;
    ok = false;
  }
  if (ok && !FitsTheWire(static_cast<unsigned long long>(status.st_size))) {
    errno = EFBIG;
    ok = false;
  }
  if (ok) {
    contents.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (ok && done < contents.size()) {
      const ssize_t got = read(fd, &contents[done], contents.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) errno = EIO;  // the file shrank while it was read
        ok = false;
      } else {
        done += static_cast<size_t>(got);
      }
    }
  }
  const int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  return ok;
}

// The last error for a file that could not be read, from errno.
void SetLastErrorFromErrno() {
  switch (errno) {
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case EACCES:
    case EPERM:
    case EISDIR: SetLastError(ERROR_ACCESS_DENIED); break;
    case ENOMEM:
    case EFBIG: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
    default: SetLastError(ERROR_CANTREAD); break;
  }
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Where a line of escaped quoted-printable text longer than 76 characters gets its
// soft break: after the last white space or the last whole escape that fits in 75
// characters, whichever is later; else after 75 characters, moved back before an
// escape that the cut would split.
size_t SoftBreakPosition(const std::string& line) {
  constexpr size_t kFit = 75;
  size_t best = 0;
  for (size_t i = 0; i < kFit; ++i) {
    if (line[i] == ' ' || line[i] == '\t') best = i + 1;
    if (line[i] == '=' && i + 3 <= kFit) best = std::max(best, i + 3);
  }
  if (best > 0) return best;
  for (size_t start = kFit - 2; start < kFit; ++start) {
    if (line[start] == '=') return start;
  }
  return kFit;
}

// A header parameter that names a file: the name as it is when it is a plain token (or
// in quotes when alwaysQuoted), in quotes with quotes and backslashes escaped when it
// holds a space or a special character, and in the extended form of RFC 2231 (UTF-8,
// percent escapes) when it holds a byte above 0x7F or a control character.
std::string FileNameParameter(const char* attribute, const std::string& value, bool alwaysQuoted) {
  const auto isControlOrHigh = [](unsigned char c) { return c < 0x20 || c >= 0x7F; };
  if (std::any_of(value.begin(), value.end(), isControlOrHigh)) {
    std::string extended = std::string(attribute) + "*=UTF-8''";
    for (unsigned char c : value) {
      if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr) {
        extended += static_cast<char>(c);
      } else {
        extended += '%';
        extended += HexDigit(c >> 4);
        extended += HexDigit(c & 0x0F);
      }
    }
    return extended;
  }
  const bool isToken = !value.empty() && value.find_first_of(" ()<>@,;:\\\"/[]?=") == std::string::npos;
  if (isToken && !alwaysQuoted) return std::string(attribute) + "=" + value;
  std::string quoted = std::string(attribute) + "=\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

template <typename Text>
void StuffDots(Text& text) {
  Text stuffed;
  bool lineStart = true;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const char c = text[i];
    if (lineStart && c == '.') stuffed += '.';
    stuffed += c;
    lineStart = c == '\n';
  }
  text = stuffed;
}

}  // namespace

CMailBodyPart::CMailBodyPart()
    : m_strContentType("text/plain"), m_strCharset("iso-8859-1"), m_strBoundary(NewMailBoundary()) {}

CMailBodyPart::CMailBodyPart(const CMailBodyPart& source) { *this = source; }

CMailBodyPart& CMailBodyPart::operator=(const CMailBodyPart& source) {
  if (this == &source) return *this;
  m_strFileName = source.m_strFileName;
  m_pFileContents = source.m_pFileContents;
  m_strTitle = source.m_strTitle;
  m_strContentType = source.m_strContentType;
  m_strCharset = source.m_strCharset;
  m_strContentBase = source.m_strContentBase;
  m_strContentID = source.m_strContentID;
  m_strContentLocation = source.m_strContentLocation;
  m_strText = source.m_strText;
  m_pParentPart = source.m_pParentPart;
  m_strBoundary = source.m_strBoundary;
  m_bQuotedPrintable = source.m_bQuotedPrintable;
  m_bBase64 = source.m_bBase64;

  // Copy the source's children before dropping ours: the source may be one of them.
  std::vector<std::unique_ptr<CMailBodyPart>> children;
  for (const auto& child : source.m_ChildParts) {
    children.push_back(std::make_unique<CMailBodyPart>(*child));
    children.back()->m_pParentPart = this;
  }
  m_ChildParts = std::move(children);
  return *this;
}

CMailBodyPart::~CMailBodyPart() = default;

BOOL CMailBodyPart::SetFileName(const CString& path) {
  auto contents = std::make_shared<std::string>();
  if (!ReadWholeFile(path, *contents)) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  m_pFileContents = std::move(contents);
  m_strFileName = path;
  m_strTitle = std::filesystem::path(path.str()).filename().string();
  m_strContentType = "application/octet-stream";
  return TRUE;
}

void CMailBodyPart::SetText(const CString& text) {
  CString normalised = ReplaceAll(text, "\r\n", "\n");
  normalised = ReplaceAll(normalised, "\r", "\n");
  m_strText = ReplaceAll(normalised, "\n", "\r\n");
  m_strContentType = "text/plain";
}

int CMailBodyPart::AddChildBodyPart(const CMailBodyPart& part) {
  auto child = std::make_unique<CMailBodyPart>(part);
  child->m_pParentPart = this;
  m_ChildParts.push_back(std::move(child));
  return GetChildCount() - 1;
}

void CMailBodyPart::RemoveChildBodyPart(int index) { m_ChildParts.erase(m_ChildParts.begin() + index); }

CMailBodyPart* CMailBodyPart::FindChildByType(CString type) const {
  for (const auto& child : m_ChildParts) {
    if (child->m_strContentType == type) return child.get();
  }
  return nullptr;
}

BOOL CMailBodyPart::GetPartHeader(char** ppBuf, int* pnLen) const {
  if (m_pParentPart == nullptr) return FALSE;
  const CString& parentBoundary = m_pParentPart->m_strBoundary;
  const bool hasChildren = !m_ChildParts.empty();
  CString header;
  if (!m_strFileName.IsEmpty()) {
    // A file's bytes are no text: its type takes no charset.
    const std::string& title = m_strTitle.str();
    std::string lines = "\r\n\r\n--" + parentBoundary.str() + "\r\nContent-Type: " + m_strContentType.str() + "; " +
                        FileNameParameter("name", title, false);
    if (hasChildren) lines += "; Boundary=\"" + m_strBoundary.str() + "\"";
    lines += "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; " +
             FileNameParameter("filename", title, true) + "\r\n";
    header = lines;
  } else {
    const char* encoding = m_bBase64            ? "Content-Transfer-Encoding: base64\r\n"
                           : m_bQuotedPrintable ? "Content-Transfer-Encoding: quoted-printable\r\n"
                                                : "";
    if (hasChildren) {
      header.Format("\r\n--%s\r\nContent-Type: %s; charset=%s; Boundary=\"%s\"\r\n%s",
                    static_cast<LPCSTR>(parentBoundary), static_cast<LPCSTR>(m_strContentType),
                    static_cast<LPCSTR>(m_strCharset), static_cast<LPCSTR>(m_strBoundary), encoding);
    } else {
      header.Format("\r\n--%s\r\nContent-Type: %s; charset=%s\r\n%s", static_cast<LPCSTR>(parentBoundary),
                    static_cast<LPCSTR>(m_strContentType), static_cast<LPCSTR>(m_strCharset), encoding);
    }
  }
  if (!m_strContentBase.IsEmpty()) header += "Content-Base: " + m_strContentBase + "\r\n";
  if (!m_strContentID.IsEmpty()) header += "Content-ID: " + m_strContentID + "\r\n";
  if (!m_strContentLocation.IsEmpty()) header += "Content-Location: " + m_strContentLocation + "\r\n";
  header += "\r\n";
  HandOut(header.str(), ppBuf, pnLen);
  return TRUE;
}

std::string CMailBodyPart::EncodeBase64Lines(const std::string& data) {
  m_Coder.Encode(reinterpret_cast<const BYTE*>(data.data()), static_cast<UINT>(data.size()));
  const char* encoded = m_Coder.GetEncoded();
  const size_t length = m_Coder.GetEncodedLength();
  std::string lines;
  lines.reserve(length + 2 * (length / kBase64LineLength + 1));
  for (size_t pos = 0; pos < length; pos += kBase64LineLength) {
    lines.append(encoded + pos, std::min(kBase64LineLength, length - pos));
    lines += "\r\n";
  }
  return lines;
}

BOOL CMailBodyPart::GetPartBody(char** ppBuf, int* pnLen) {
  *ppBuf = nullptr;
  *pnLen = 0;
  std::string body;
  if (!m_strFileName.IsEmpty()) {
    if (m_pFileContents->empty()) return TRUE;
    body = EncodeBase64Lines(*m_pFileContents);
  } else {
    std::string source;
    if (m_strCharset.CompareNoCase("UTF-8") == 0) {
      AnsiToUtf8(m_strText, source);
    } else {
      source = m_strText.str();
    }
    if (m_bBase64) {
      body = EncodeBase64Lines(source);
    } else if (m_bQuotedPrintable) {
      body = EncodeQuotedPrintable(source);
      StuffLeadingDots(body);
    } else {
      body = source;
      StuffLeadingDots(body);
    }
  }
  HandOut(body, ppBuf, pnLen);
  return TRUE;
}

BOOL CMailBodyPart::GetPartFooter(char** ppBuf, int* pnLen) const {
  HandOut("\r\n--" + m_strBoundary.str() + "--", ppBuf, pnLen);
  return TRUE;
}

void CMailBodyPart::FreeHeader(char** ppBuf) {
  delete[] * ppBuf;
  *ppBuf = nullptr;
}

void CMailBodyPart::FreeBody(char** ppBuf) {
  delete[] * ppBuf;
  *ppBuf = nullptr;
}

CString CMailBodyPart::ReplaceAll(CString text, const CString& find, const CString& replace) {
  if (find.IsEmpty()) return text;
  const std::string& source = text.str();
  std::string result;
  size_t pos = 0;
  for (size_t hit; (hit = source.find(find.str(), pos)) != std::string::npos; pos = hit + find.str().size()) {
    result.append(source, pos, hit - pos);
    result += replace.str();
  }
  result.append(source, pos, std::string::npos);
  return CString(result);
}

void CMailBodyPart::StuffLeadingDots(CString& text) {
  std::string bytes = text.str();
  StuffDots(bytes);
  text = CString(bytes);
}

void CMailBodyPart::StuffLeadingDots(std::string& text) { StuffDots(text); }

std::string EncodeQuotedPrintable(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // White space at a line's end would be taken for padding and dropped: it is escaped.
    const bool endsLine = i + 1 == text.size() || IsLineEnd(text[i + 1]);
    if ((c >= 33 && c <= 60) || (c >= 62 && c <= 126) || c == '\n' || c == '\r' ||
        ((c == '\t' || c == ' ') && !endsLine)) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '=';
      escaped += HexDigit(c >> 4);
      escaped += HexDigit(c & 0x0F);
    }
  }

  constexpr size_t kMaxLine = 76;
  std::string wrapped;
  wrapped.reserve(escaped.size() + escaped.size() / 25);
  size_t pos = 0;
  while (pos < escaped.size()) {
    if (IsLineEnd(escaped[pos])) {
      wrapped += escaped[pos++];
      continue;
    }
    size_t end = pos;
    while (end < escaped.size() && !IsLineEnd(escaped[end])) ++end;
    std::string line = escaped.substr(pos, end - pos);
    while (line.size() > kMaxLine) {
      const size_t cut = SoftBreakPosition(line);
      wrapped.append(line, 0, cut);
      wrapped += "=\r\n";
      line.erase(0, cut);
    }
    wrapped += line;
    pos = end;
  }
  return wrapped;
}
