// Data protection: bytes encrypted under a key of this machine, readable only here.
//
// The key is "machine.key" beside the registry file (qlwin/registry.h): 32 random
// bytes, private to the user (mode 0600), made on first use; two processes making it
// at once agree on one key. A protected blob is authenticated encryption (XSalsa20 and
// Poly1305) with a random nonce: a changed, cut or foreign blob is refused, never
// decrypted into something else.
#pragma once

#include <qlwin/types.h>

struct DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using CRYPT_INTEGER_BLOB = DATA_BLOB;

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;

// On success pDataOut->pbData is a new block that the caller frees with LocalFree.
// The description, entropy, reserved and prompt arguments must be NULL (the
// description may be given and is ignored). Failures set the last error:
// ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED for entropy or a prompt, an error of
// the key file (ERROR_ACCESS_DENIED, ERROR_INVALID_DATA for a damaged key file), and
// for CryptUnprotectData ERROR_INVALID_DATA when the blob does not authenticate.
BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                      PVOID pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                        PVOID pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
