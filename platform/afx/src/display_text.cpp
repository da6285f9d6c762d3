// Code page conversion for display, through iconv.
#include "display_text.h"

#include <qlafx/code_page.h>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qlafx {

QString displayString(const char* bytes, int length, UINT codePage) {
  if (!bytes) return QString();
  // Any negative length counts bytes up to the NUL.
  const size_t size = length < 0 ? std::strlen(bytes) : static_cast<size_t>(length);
  if (codePage == 0 || codePage == 65001) return QString::fromUtf8(bytes, static_cast<qsizetype>(size));
  const std::string from = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  // An unknown code page makes iconv_open fail; the bytes are then shown as Latin-1, one character
  // per byte.
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes, static_cast<qsizetype>(size));
  // Four output bytes per input byte covers the longest UTF-8 character, and the 3-byte
  // replacement for each skipped byte.
  std::string out(size * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes);
  size_t inLeft = size;
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    // Only an invalid or cut-off sequence is skipped; any other error ends the conversion and
    // keeps what was written.
    if (errno != EILSEQ && errno != EINVAL) break;
    // An undecodable byte shows as the replacement character.
    if (outLeft < 3) break;
    std::memcpy(outPtr, "\xEF\xBF\xBD", 3);
    outPtr += 3;
    outLeft -= 3;
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  // Cuts the unused tail, so only written bytes are decoded.
  out.resize(out.size() - outLeft);
  return QString::fromStdString(out);
}

}  // namespace qlafx

std::string CodePageToUtf8(const std::string& bytes, UINT codePage) {
  return qlafx::displayString(bytes.c_str(), static_cast<int>(bytes.size()), codePage).toStdString();
}
