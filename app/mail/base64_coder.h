// Base64 (RFC 4648 alphabet, "=" padding) in both directions, over two growable
// buffers that hold the result of the last operation until the next one.
#pragma once

#include <qlwin/types.h>

#include <memory>

// One group between the group operations: for encoding, up to three plain bytes;
// for decoding, the decode-table values of up to four characters. nSize says how
// many of them are real.
struct BASE64_GROUP {
  BYTE data[4];
  BYTE nSize;
};

class CBase64Coder {
 public:
  CBase64Coder() = default;
  CBase64Coder(const CBase64Coder&) = delete;
  CBase64Coder& operator=(const CBase64Coder&) = delete;
  virtual ~CBase64Coder() = default;

  // A null text does nothing.
  virtual void Encode(LPCSTR text);
  virtual void Encode(const BYTE* data, UINT len);
  // Skips separators (IsSeparator) wherever they stand; does not validate the rest.
  virtual void Decode(LPCSTR text);
  virtual void Decode(const BYTE* data, UINT len);

  // Both buffers are always followed by at least one zero byte, so they can be read
  // as NUL-terminated strings. Null until an operation needed them.
  virtual LPCSTR GetDecoded() const;
  virtual LPCSTR GetEncoded() const;
  // After a decode: the number of bytes the text really carries (pad characters
  // and the bits of an incomplete last group give none).
  virtual UINT GetDecodedLength() const;
  virtual UINT GetEncodedLength() const;

 protected:
  virtual void AllocEncode(UINT n);
  virtual void AllocDecode(UINT n);
  virtual void SetDecodeBuffer(const char* text, UINT len);
  virtual void SetEncodeBuffer(const BYTE* data, UINT len);
  virtual void EncodeToBuffer(const BASE64_GROUP* group, char* out);
  virtual void DecodeToBuffer(const BASE64_GROUP* group, BYTE* out);
  virtual void EncodeRaw(BYTE* sextets, const BYTE* bytes);
  virtual void DecodeRaw(BYTE* bytes, const BYTE* sextets);
  virtual BOOL IsSeparator(char c);

  // The 256-entry table shared by every coder, built on first use: the 6-bit value
  // of each alphabet character (also with bit 7 set), 254 outside the alphabet,
  // 255 for "=".
  static const BYTE* InitDecodeTable();

  std::unique_ptr<BYTE[]> m_pDecoded;
  std::unique_ptr<BYTE[]> m_pEncoded;
  UINT m_nDecodedCapacity = 0;
  UINT m_nEncodedCapacity = 0;
  UINT m_nDecodedLength = 0;
  UINT m_nEncodedLength = 0;

 private:
  // Gives buffer a capacity above n (whole pages of 4096 bytes, never shrinking),
  // clears all of it and sets length to 0.
  static void Prepare(std::unique_ptr<BYTE[]>& buffer, UINT& capacity, UINT& length, UINT n);
};
