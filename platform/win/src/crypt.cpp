/*
 * Seals data under the machine key with libsodium's secretbox and opens it again, as
 * CryptProtectData and CryptUnprotectData. A sealed blob holds the four-byte mark, a fresh random
 * nonce and the authenticated cipher text, all in one LocalAlloc block that the caller frees with
 * LocalFree. The key is fetched for each call and wiped when the call returns. Entropy and prompts
 * are refused, and a blob opens only if its tag checks out under the same key.
 */
#include "qlwin/crypt.h"

#include "machine_key.h"
#include "qlwin/error.h"
#include "qlwin/memory.h"

#include <cstring>
#include <limits>

namespace {

// A blob: this mark, the nonce, then the sealed data (tag and cipher text).
const BYTE kMark[4] = {'Q', 'L', 'P', '1'};
constexpr size_t kHeaderSize = sizeof kMark + crypto_secretbox_NONCEBYTES;
// A blob grows by this much: 10 bytes sealed become 4 + 24 + 16 + 10 = 54, with secretbox's
// 24-byte nonce and 16-byte tag.
constexpr size_t kOverhead = kHeaderSize + crypto_secretbox_MACBYTES;

// The machine key for the length of one call, wiped afterwards.
class MachineKey {
 public:
  // GetMachineKey fills m_key, and its result is kept; Bytes is to be used only when Error is
  // ERROR_SUCCESS.
  MachineKey() : m_error(GetMachineKey(m_key)) {}
  ~MachineKey() { sodium_memzero(m_key, sizeof m_key); }
  MachineKey(const MachineKey&) = delete;
  MachineKey& operator=(const MachineKey&) = delete;
  DWORD Error() const { return m_error; }
  const unsigned char* Bytes() const { return m_key; }

 private:
  unsigned char m_key[crypto_secretbox_KEYBYTES];
  DWORD m_error;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Checks the arguments both directions share; ERROR_SUCCESS when they can be used.
DWORD CheckArguments(const DATA_BLOB* in, const DATA_BLOB* entropy, PVOID reserved, PVOID prompt,
                     const DATA_BLOB* out) {
  // A zero-length input may have a NULL pointer. The description and flags arguments are not
  // looked at.
  if (!in || !out || reserved || (in->cbData && !in->pbData)) return ERROR_INVALID_PARAMETER;
  if (entropy || prompt) return ERROR_NOT_SUPPORTED;
  return ERROR_SUCCESS;
}

}  // namespace

BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR, DATA_BLOB* pOptionalEntropy, PVOID pvReserved, PVOID pPromptStruct,
                      DWORD, DATA_BLOB* pDataOut) {
  const DWORD invalid = CheckArguments(pDataIn, pOptionalEntropy, pvReserved, pPromptStruct, pDataOut);
  if (invalid != ERROR_SUCCESS) return Fail(invalid);
  // This keeps the blob size within the DWORD that cbData holds.
  if (pDataIn->cbData > std::numeric_limits<DWORD>::max() - kOverhead) return Fail(ERROR_INVALID_PARAMETER);
  const MachineKey key;
  if (key.Error() != ERROR_SUCCESS) return Fail(key.Error());

  const size_t size = kOverhead + pDataIn->cbData;
  auto* blob = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
  // LocalAlloc has already set the last error.
  if (!blob) return FALSE;
  std::memcpy(blob, kMark, sizeof kMark);
  BYTE* nonce = blob + sizeof kMark;
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  static const BYTE kNothing = 0;
  // An empty input may come with a NULL pbData, so a byte of its own is passed instead; with
  // length 0 none of it is read.
  crypto_secretbox_easy(blob + kHeaderSize, pDataIn->cbData ? pDataIn->pbData : &kNothing, pDataIn->cbData, nonce,
                        key.Bytes());
  pDataOut->cbData = static_cast<DWORD>(size);
  pDataOut->pbData = blob;
  return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                        PVOID pPromptStruct, DWORD, DATA_BLOB* pDataOut) {
  const DWORD invalid = CheckArguments(pDataIn, pOptionalEntropy, pvReserved, pPromptStruct, pDataOut);
  if (invalid != ERROR_SUCCESS) return Fail(invalid);
  // A blob keeps no description, so none is returned.
  if (ppszDataDescr) *ppszDataDescr = nullptr;
  // A blob shorter than mark, nonce and tag cannot hold sealed data. A non-empty blob has a
  // non-NULL pointer, so memcmp may read it.
  if (pDataIn->cbData < kOverhead || std::memcmp(pDataIn->pbData, kMark, sizeof kMark) != 0) {
    return Fail(ERROR_INVALID_DATA);
  }
  const MachineKey key;
  if (key.Error() != ERROR_SUCCESS) return Fail(key.Error());

  const size_t size = pDataIn->cbData - kOverhead;
  auto* text = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
  if (!text) return FALSE;
  const BYTE* nonce = pDataIn->pbData + sizeof kMark;
  // This fails when the tag does not match, as a changed blob or a different machine key gives;
  // the unused buffer is freed.
  if (crypto_secretbox_open_easy(text, pDataIn->pbData + kHeaderSize, pDataIn->cbData - kHeaderSize, nonce,
                                 key.Bytes()) != 0) {
    LocalFree(text);
    return Fail(ERROR_INVALID_DATA);
  }
  pDataOut->cbData = static_cast<DWORD>(size);
  pDataOut->pbData = text;
  return TRUE;
}
