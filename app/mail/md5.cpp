/*
 * Computes MD5 digests incrementally and HMAC-MD5 on top of them. MD5Update splits its input into
 * 64-byte blocks for MD5Transform, keeping leftover bytes in the context buffer and counting bits
 * in a 64-bit pair. MD5Final pads, appends the bit count and writes the digest. HmacMd5 runs two
 * full Init/Update/Final passes over the inner and outer pads. Temporary words, pads and contexts
 * are wiped with volatile stores.
 */
#include "md5.h"

#include <cstring>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr DWORD kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The one listed byte begins the padding and the remaining 63 bytes are zero, as aggregate
// initialisation gives.
constexpr BYTE kPadding[64] = {0x80};

// n comes from kShift, so it is never 0 and neither shift reaches 32.
constexpr DWORD RotateLeft(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// Words to bytes and back, least significant byte first.
void Encode(BYTE* output, const DWORD* input, UINT len) {
  // len is a byte count and must be a multiple of 4; j advances four bytes for every word i.
  for (UINT i = 0, j = 0; j < len; ++i, j += 4) {
    output[j] = static_cast<BYTE>(input[i] & 0xff);
    output[j + 1] = static_cast<BYTE>((input[i] >> 8) & 0xff);
    output[j + 2] = static_cast<BYTE>((input[i] >> 16) & 0xff);
    output[j + 3] = static_cast<BYTE>((input[i] >> 24) & 0xff);
  }
}

void Decode(DWORD* output, const BYTE* input, UINT len) {
  for (UINT i = 0, j = 0; j < len; ++i, j += 4) {
    output[i] =
        DWORD(input[j]) | (DWORD(input[j + 1]) << 8) | (DWORD(input[j + 2]) << 16) | (DWORD(input[j + 3]) << 24);
  }
}

// Clears memory that held message words or key material; the compiler may not
// drop it as a dead store.
void Wipe(void* memory, size_t size) {
  volatile BYTE* p = static_cast<volatile BYTE*>(memory);
  while (size--) *p++ = 0;
}

}  // namespace

void MD5Init(MD5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void MD5Transform(DWORD state[4], const BYTE block[64]) {
  // The block is read as sixteen little-endian words.
  DWORD x[16];
  Decode(x, block, 64);
  DWORD a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    DWORD f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // The word index is scattered per round; for example, i = 16 gives (80 + 1) % 16 = 1.
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    const DWORD rotated = RotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    // Each step shifts the registers one place: a takes d, d takes c, c takes b, and b gains the
    // rotated sum.
    b += rotated;
  }
  // The block's result is added to the chaining values instead of replacing them.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  Wipe(x, sizeof x);
}

void MD5Update(MD5Context* context, const BYTE* input, UINT inputLen) {
  // Bytes already in the buffer are the bit count / 8 mod 64; after 100 bytes, count[0] is 800 and
  // index is 36.
  UINT index = (context->count[0] >> 3) & 0x3F;
  const DWORD bits = static_cast<DWORD>(inputLen) << 3;
  context->count[0] += bits;
  // A wrap of the low word carries into the high word, and the top three bits of inputLen * 8 go
  // to the high word directly.
  if (context->count[0] < bits) ++context->count[1];
  context->count[1] += static_cast<DWORD>(inputLen) >> 29;

  // With index 36, partLen is 28: the buffer is filled and hashed first, then whole 64-byte blocks
  // are hashed straight from the input.
  const UINT partLen = 64 - index;
  UINT i = 0;
  if (inputLen >= partLen) {
    std::memcpy(&context->buffer[index], input, partLen);
    MD5Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < inputLen; i += 64) MD5Transform(context->state, &input[i]);
    index = 0;
  }
  // Whatever is left, under 64 bytes, waits in the buffer for the next call.
  if (inputLen > i) std::memcpy(&context->buffer[index], &input[i], inputLen - i);
}

void MD5Final(BYTE digest[MD5_DIGEST_LENGTH], MD5Context* context) {
  BYTE bits[8];
  // The bit count is captured before padding, since padding through MD5Update changes it.
  Encode(bits, context->count, 8);
  const UINT index = (context->count[0] >> 3) & 0x3f;
  // Padding brings the length to 56 mod 64, leaving room for the 8 count bytes: index 36 pads 20
  // bytes, while index 60 pads 60, making two blocks.
  const UINT padLen = (index < 56) ? (56 - index) : (120 - index);
  MD5Update(context, kPadding, padLen);
  MD5Update(context, bits, 8);
  Encode(digest, context->state, MD5_DIGEST_LENGTH);
  Wipe(context, sizeof *context);
}

void HmacMd5(const BYTE* text, int textLen, const BYTE* key, int keyLen, BYTE digest[MD5_DIGEST_LENGTH]) {
  MD5Context context;
  BYTE keyDigest[MD5_DIGEST_LENGTH];
  // A key longer than a block is first replaced by its 16-byte digest.
  if (keyLen > 64) {
    MD5Init(&context);
    MD5Update(&context, key, static_cast<UINT>(keyLen));
    MD5Final(keyDigest, &context);
    key = keyDigest;
    keyLen = MD5_DIGEST_LENGTH;
  }

  // Zero-initialised, so a shorter key is zero-filled to 64 bytes; with keyLen 0 or below, the
  // pads come from zeros alone.
  BYTE innerPad[64] = {};
  BYTE outerPad[64] = {};
  if (keyLen > 0) {
    std::memcpy(innerPad, key, static_cast<size_t>(keyLen));
    std::memcpy(outerPad, key, static_cast<size_t>(keyLen));
  }
  for (int i = 0; i < 64; ++i) {
    innerPad[i] ^= 0x36;
    outerPad[i] ^= 0x5c;
  }

  BYTE inner[MD5_DIGEST_LENGTH];
  MD5Init(&context);
  MD5Update(&context, innerPad, 64);
  // A negative textLen is treated as empty text.
  MD5Update(&context, text, static_cast<UINT>(textLen > 0 ? textLen : 0));
  MD5Final(inner, &context);

  MD5Init(&context);
  MD5Update(&context, outerPad, 64);
  MD5Update(&context, inner, MD5_DIGEST_LENGTH);
  MD5Final(digest, &context);

  Wipe(keyDigest, sizeof keyDigest);
  Wipe(innerPad, sizeof innerPad);
  Wipe(outerPad, sizeof outerPad);
}
