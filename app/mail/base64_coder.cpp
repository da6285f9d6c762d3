/*
 * Base64 encoding and decoding over two owned byte buffers: the plain bytes and the Base64 text.
 * Encode copies the input into the plain buffer and writes four characters for each three-byte
 * group. Decode first strips separators into the text buffer, then turns each four-character group
 * into three bytes through a shared lookup table. Both paths size and zero their buffers through
 * Prepare, so a result always ends in a zero byte. A result remains readable through the getters
 * until the next operation.
 */
#include "base64_coder.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr BYTE kNotInAlphabet = 254;
constexpr BYTE kPad = 255;
constexpr UINT kPage = 4096;

}  // namespace

// The capacity must be strictly above n, so one zero byte always follows n bytes. For n 4096 that
// gives two pages (8192); for n 10 one page. The old block is released before the new one is
// allocated, and a buffer that is large enough is only cleared.
void CBase64Coder::Prepare(std::unique_ptr<BYTE[]>& buffer, UINT& capacity, UINT& length, UINT n) {
  length = 0;
  if (n == 0 && !buffer) return;  // nothing to prepare for: no buffer yet
  if (capacity <= n) {
    // The page count is computed in 64 bits, so n near the UINT limit cannot wrap before the size
    // check.
    const unsigned long long pages = static_cast<unsigned long long>(n) / kPage + 1;
    const unsigned long long size = pages * kPage;
    if (size > std::numeric_limits<UINT>::max()) throw std::bad_alloc();
    buffer.reset();
    buffer = std::make_unique<BYTE[]>(size);
    capacity = static_cast<UINT>(size);
  }
  std::memset(buffer.get(), 0, capacity);
}

void CBase64Coder::AllocEncode(UINT n) { Prepare(m_pEncoded, m_nEncodedCapacity, m_nEncodedLength, n); }

void CBase64Coder::AllocDecode(UINT n) { Prepare(m_pDecoded, m_nDecodedCapacity, m_nDecodedLength, n); }

void CBase64Coder::SetEncodeBuffer(const BYTE* data, UINT len) {
  AllocDecode(len);
  if (len > 0) std::memcpy(m_pDecoded.get(), data, len);
  m_nDecodedLength = len;
}

void CBase64Coder::SetDecodeBuffer(const char* text, UINT len) {
  AllocEncode(len);
  for (UINT i = 0; i < len; ++i) {
    // Only kept characters advance m_nEncodedLength, so the stored text is shorter than len when
    // separators were removed.
    if (!IsSeparator(text[i])) m_pEncoded[m_nEncodedLength++] = static_cast<BYTE>(text[i]);
  }
}

BOOL CBase64Coder::IsSeparator(char c) { return (c >= 7 && c <= 13) || c == ' '; }

// Splits 24 bits into four 6-bit values. For "Man" (0x4D 0x61 0x6E) this gives 19, 22, 5 and 46,
// which is "TWFu".
void CBase64Coder::EncodeRaw(BYTE* sextets, const BYTE* bytes) {
  sextets[0] = static_cast<BYTE>(bytes[0] >> 2);
  sextets[1] = static_cast<BYTE>(((bytes[0] << 4) & 0x3F) | (bytes[1] >> 4));
  sextets[2] = static_cast<BYTE>(((bytes[1] << 2) & 0x3F) | (bytes[2] >> 6));
  sextets[3] = static_cast<BYTE>(bytes[2] & 0x3F);
}

void CBase64Coder::DecodeRaw(BYTE* bytes, const BYTE* sextets) {
  // The casts keep only the low 8 bits of each shifted sextet, which drops the bits that belong to
  // the previous byte.
  bytes[0] = static_cast<BYTE>((sextets[0] << 2) | ((sextets[1] >> 4) & 0x03));
  bytes[1] = static_cast<BYTE>((sextets[1] << 4) | ((sextets[2] >> 2) & 0x0F));
  bytes[2] = static_cast<BYTE>((sextets[2] << 6) | (sextets[3] & 0x3F));
}

void CBase64Coder::EncodeToBuffer(const BASE64_GROUP* group, char* out) {
  BYTE sextets[4];
  EncodeRaw(sextets, group->data);
  for (int i = 0; i < 4; ++i) out[i] = kAlphabet[sextets[i]];
  // The missing bytes were passed in as zero, so their sextets are replaced with '='. One real
  // byte gives "xx==" and two give "xxx=".
  if (group->nSize == 1) out[2] = '=';
  if (group->nSize <= 2) out[3] = '=';
}

void CBase64Coder::DecodeToBuffer(const BASE64_GROUP* group, BYTE* out) { DecodeRaw(out, group->data); }

const BYTE* CBase64Coder::InitDecodeTable() {
  // The function-local static is built once, on the first call, and the language makes that first
  // initialisation thread-safe.
  static const struct Table {
    BYTE values[256];
    Table() {
      std::memset(values, kNotInAlphabet, sizeof values);
      for (int i = 0; i < 64; ++i) {
        const BYTE c = static_cast<BYTE>(kAlphabet[i]);
        values[c] = static_cast<BYTE>(i);
        values[c | 0x80] = static_cast<BYTE>(i);
      }
      values[static_cast<BYTE>('=')] = kPad;
      values[static_cast<BYTE>('=') | 0x80] = kPad;
    }
  } table;
  return table.values;
}

void CBase64Coder::Encode(LPCSTR text) {
  if (text == nullptr) return;
  Encode(reinterpret_cast<const BYTE*>(text), static_cast<UINT>(std::strlen(text)));
}

void CBase64Coder::Encode(const BYTE* data, UINT len) {
  SetEncodeBuffer(data, len);
  // Room for twice the input: more than the 4 * ceil(len / 3) characters written.
  const unsigned long long room = 2ULL * len;
  // Rejects a doubled length that would not fit UINT, or would leave no room above it for Prepare.
  if (room >= std::numeric_limits<UINT>::max()) throw std::bad_alloc();
  AllocEncode(static_cast<UINT>(room));

  const BYTE* plain = m_pDecoded.get();
  BASE64_GROUP group{};
  UINT i = 0;
  for (; i + 3 <= len; i += 3) {
    group = BASE64_GROUP{{plain[i], plain[i + 1], plain[i + 2], 0}, 3};
    EncodeToBuffer(&group, reinterpret_cast<char*>(m_pEncoded.get()) + m_nEncodedLength);
    m_nEncodedLength += 4;
  }
  // For len 5, the loop encodes bytes 0 to 2 and leaves rest 2. The tail group then holds bytes 3
  // and 4 with size 2.
  if (i < len) {
    const UINT rest = len - i;
    group = BASE64_GROUP{{plain[i], static_cast<BYTE>(rest == 2 ? plain[i + 1] : 0), 0, 0}, static_cast<BYTE>(rest)};
    EncodeToBuffer(&group, reinterpret_cast<char*>(m_pEncoded.get()) + m_nEncodedLength);
    m_nEncodedLength += 4;
  }
}

void CBase64Coder::Decode(LPCSTR text) {
  if (text == nullptr) return;
  Decode(reinterpret_cast<const BYTE*>(text), static_cast<UINT>(std::strlen(text)));
}

void CBase64Coder::Decode(const BYTE* data, UINT len) {
  const BYTE* table = InitDecodeTable();
  SetDecodeBuffer(reinterpret_cast<const char*>(data), len);
  // The decoded capacity is above len, which is at least count, so writing three bytes per four
  // characters always fits.
  AllocDecode(len);

  const BYTE* text = m_pEncoded.get();
  const UINT count = m_nEncodedLength;
  UINT written = 0;
  BASE64_GROUP group{};
  UINT i = 0;
  for (; i + 4 <= count; i += 4) {
    group.nSize = 4;
    UINT bits = 0;
    for (int k = 0; k < 4; ++k) {
      BYTE value = table[text[i + k]];
      // A pad in position 2 or 3 contributes no bits. "xx==" gives 12 bits, so 1 byte, and "xxx="
      // gives 18 bits, so 2 bytes.
      if (value == kPad && k >= 2) {
        value = 0;
      } else {
        bits += 6;
      }
      group.data[k] = value;
    }
    DecodeToBuffer(&group, m_pDecoded.get() + written);
    written += 3;
    m_nDecodedLength += bits / 8;
  }
  // The leftover characters (1 to 3) after the whole groups are decoded as if zero-padded. Three
  // characters give 18 bits, so 2 bytes.
  if (i < count) {
    group = BASE64_GROUP{{0, 0, 0, 0}, static_cast<BYTE>(count - i)};
    UINT bits = 0;
    for (UINT k = 0; i + k < count; ++k) {
      BYTE value = table[text[i + k]];
      if (value == kPad) {
        value = 0;
      } else {
        bits += 6;
      }
      group.data[k] = value;
    }
    DecodeToBuffer(&group, m_pDecoded.get() + written);
    m_nDecodedLength += bits / 8;
  }
}

// The pointer becomes stale when a later operation reallocates the buffer through Prepare.
LPCSTR CBase64Coder::GetDecoded() const { return reinterpret_cast<LPCSTR>(m_pDecoded.get()); }
LPCSTR CBase64Coder::GetEncoded() const { return reinterpret_cast<LPCSTR>(m_pEncoded.get()); }
UINT CBase64Coder::GetDecodedLength() const { return m_nDecodedLength; }
UINT CBase64Coder::GetEncodedLength() const { return m_nEncodedLength; }
