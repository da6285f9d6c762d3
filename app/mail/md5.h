// The MD5 message digest (RFC 1321) in its incremental form, and HMAC-MD5
// (RFC 2104). Plain functions over caller-owned memory; no allocation.
#pragma once

#include <qlwin/types.h>

struct MD5Context {
  DWORD state[4];   // chaining values A, B, C, D
  DWORD count[2];   // message length in bits modulo 2^64, low word first
  BYTE buffer[64];  // bytes of an incomplete block
};

constexpr int MD5_DIGEST_LENGTH = 16;

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const BYTE* input, UINT inputLen);
// Writes the 16-byte digest and wipes the context.
void MD5Final(BYTE digest[MD5_DIGEST_LENGTH], MD5Context* context);
// One 64-byte block into the chaining values.
void MD5Transform(DWORD state[4], const BYTE block[64]);

void HmacMd5(const BYTE* text, int textLen, const BYTE* key, int keyLen, BYTE digest[MD5_DIGEST_LENGTH]);
