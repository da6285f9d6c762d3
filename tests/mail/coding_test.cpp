/*
 * Checks the Base64 coder, MD5 and HMAC-MD5 against published vectors and against properties of
 * their own: round trips of all byte values, skipped separators, null and empty input, page-sized
 * buffer growth, and digests that do not depend on how input is split. The helpers turn encoded
 * text and digests into strings so that results compare directly. InspectableCoder opens the
 * coder's buffer preparation and capacity to the tests.
 */
#include "mail/base64_coder.h"
#include "mail/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string EncodeText(const std::string& plain) {
  CBase64Coder coder;
  coder.Encode(reinterpret_cast<const BYTE*>(plain.data()), static_cast<UINT>(plain.size()));
  // A coder that never allocated has no encoded buffer, which becomes an empty string; otherwise
  // exactly GetEncodedLength characters are copied.
  return coder.GetEncoded() ? std::string(coder.GetEncoded(), coder.GetEncodedLength()) : std::string();
}

std::string Hex(const BYTE* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Two lowercase digits per byte, high nibble first: 0x3A gives '3' from 0x3A >> 4 and 'a' from
    // 0x3A & 0x0F.
    text += "0123456789abcdef"[bytes[i] >> 4];
    text += "0123456789abcdef"[bytes[i] & 0x0F];
  }
  return text;
}

// One MD5Update over the whole message, so this is the reference the piecewise test compares with.
std::string Md5Hex(const std::string& message) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const BYTE*>(message.data()), static_cast<UINT>(message.size()));
  BYTE digest[MD5_DIGEST_LENGTH];
  MD5Final(digest, &context);
  return Hex(digest, sizeof digest);
}

// Text comes first and key second, in HmacMd5's own argument order.
std::string HmacHex(const std::string& text, const std::string& key) {
  BYTE digest[MD5_DIGEST_LENGTH];
  HmacMd5(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()),
          reinterpret_cast<const BYTE*>(key.data()), static_cast<int>(key.size()), digest);
  return Hex(digest, sizeof digest);
}

// Lets the tests see the buffer preparation.
class InspectableCoder : public CBase64Coder {
 public:
  using CBase64Coder::AllocEncode;
  UINT EncodedCapacity() const { return m_nEncodedCapacity; }
};

struct Base64Vector {
  std::string plain;
  std::string encoded;
};

// RFC 4648, section 10.
const Base64Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64Coder, EncodesTheRfc4648Vectors) {
  for (const auto& vector : kRfc4648) {
    EXPECT_EQ(EncodeText(vector.plain), vector.encoded) << vector.plain;
  }
}

TEST(Base64Coder, DecodesTheRfc4648VectorsToTheirBytesAndLength) {
  for (const auto& vector : kRfc4648) {
    // The empty pair is checked only by the encoding test.
    if (vector.encoded.empty()) continue;
    CBase64Coder coder;
    coder.Decode(vector.encoded.c_str());
    // The std::string stops at the first NUL, so only the length check shows that no extra bytes
    // were decoded.
    EXPECT_EQ(std::string(coder.GetDecoded()), vector.plain) << vector.encoded;
    EXPECT_EQ(coder.GetDecodedLength(), vector.plain.size()) << vector.encoded;
  }
}

TEST(Base64Coder, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths 1, 2 and 3 give two, one and no '=' of padding; 255 and 256 include NUL and 0xFF.
  for (size_t length : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}}) {
    const std::string plain = all.substr(0, length);
    CBase64Coder coder;
    coder.Decode(EncodeText(plain).c_str());
    ASSERT_EQ(coder.GetDecodedLength(), plain.size());
    // Built from pointer and length, since the plain text starts with a NUL.
    EXPECT_EQ(std::string(coder.GetDecoded(), coder.GetDecodedLength()), plain);
  }
}

TEST(Base64Coder, NeverBreaksLines) {
  // 57 bytes give 57 / 3 * 4 = 76 characters, so no line end may be added; the 400 characters from
  // 300 bytes must hold no CR or LF.
  const std::string encoded = EncodeText(std::string(57, 'x'));
  EXPECT_EQ(encoded.size(), 76u);
  EXPECT_EQ(EncodeText(std::string(300, 'x')).find_first_of("\r\n"), std::string::npos);
}

TEST(Base64Coder, SkipsSeparatorsWhereverTheyStand) {
  const char* inputs[] = {"Zm9v\r\nYmFy", " Zm9vYmFy ",
                          "Z m 9 v\tY\x0B"
                          "m\x0C"
                          "F\x07y",
                          "Zm\r\n9vYm\nFy\r\n"};
  for (const char* input : inputs) {
    CBase64Coder coder;
    coder.Decode(input);
    EXPECT_STREQ(coder.GetDecoded(), "foobar") << input;
    // GetEncoded afterwards holds the input without its separators.
    EXPECT_EQ(std::string(coder.GetEncoded()), "Zm9vYmFy") << input;
  }
}

TEST(Base64Coder, PaddedGroupLeavesItsByteFollowedByZeros) {
  CBase64Coder coder;
  coder.Decode("Zg==");
  const char* decoded = coder.GetDecoded();
  // The bytes after 'f' that the padded group covers must be zero.
  EXPECT_EQ(decoded[0], 'f');
  EXPECT_EQ(decoded[1], '\0');
  EXPECT_EQ(decoded[2], '\0');
  EXPECT_EQ(coder.GetDecodedLength(), 1u);
}

TEST(Base64Coder, AlphabetWithBitSevenDecodesLikeThePlainAlphabet) {
  std::string high = "Zm9vYmFy";
  // 'Z' (0x5A) becomes 0xDA, for example; each must decode as if bit 7 were clear.
  for (char& c : high) c = static_cast<char>(c | 0x80);
  CBase64Coder coder;
  coder.Decode(high.c_str());
  EXPECT_STREQ(coder.GetDecoded(), "foobar");
}

TEST(Base64Coder, NullTextKeepsThePreviousResult) {
  CBase64Coder coder;
  coder.Encode("foo");
  // The casts select the text overloads; neither null call may disturb the earlier result.
  coder.Encode(static_cast<LPCSTR>(nullptr));
  coder.Decode(static_cast<LPCSTR>(nullptr));
  EXPECT_STREQ(coder.GetEncoded(), "Zm9v");
}

TEST(Base64Coder, EncodingNothingOnANewCoderAllocatesNothing) {
  CBase64Coder coder;
  coder.Encode(reinterpret_cast<const BYTE*>(""), 0);
  EXPECT_EQ(coder.GetEncoded(), nullptr);
  EXPECT_EQ(coder.GetEncodedLength(), 0u);
}

TEST(Base64Coder, BuffersGrowInWholePagesAboveTheRequestAndNeverShrink) {
  struct Case {
    UINT request;
    UINT capacity;
  };
  // Capacity is floor(request / 4096) + 1 pages: 4095 fits in 4096, but 4096 needs 8192 and 8192
  // needs 12288.
  const Case cases[] = {{1, 4096}, {4095, 4096}, {4096, 8192}, {8191, 8192}, {8192, 12288}};
  for (const Case& c : cases) {
    InspectableCoder coder;
    coder.AllocEncode(c.request);
    EXPECT_EQ(coder.EncodedCapacity(), c.capacity) << c.request;
  }
  InspectableCoder coder;
  coder.AllocEncode(5000);
  // 5000 takes two pages; the smaller request keeps 8192.
  coder.AllocEncode(10);
  EXPECT_EQ(coder.EncodedCapacity(), 8192u);
}

TEST(Base64Coder, ReusedCoderLeavesNothingOfALongerEarlierResult) {
  CBase64Coder coder;
  coder.Encode("foobarfoobar");
  // A shorter result after a longer one; any byte left past its end would show in the
  // NUL-terminated comparison.
  coder.Encode("f");
  EXPECT_STREQ(coder.GetEncoded(), "Zg==");
  coder.Decode("Zm9vYmFyZm9vYmFy");
  coder.Decode("Zm8=");
  EXPECT_STREQ(coder.GetDecoded(), "fo");
}

// RFC 1321, appendix A.5.
TEST(Md5, ReproducesTheRfc1321Suite) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [message, digest] : suite) EXPECT_EQ(Md5Hex(message), digest) << message;
}

TEST(Md5, PiecewiseUpdatesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 1000; ++i) message += static_cast<char>('a' + i % 26);
  const std::string whole = Md5Hex(message);
  // Piece sizes around the 64-byte block, so partial blocks must carry over between calls.
  for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}}) {
    MD5Context context;
    MD5Init(&context);
    for (size_t pos = 0; pos < message.size(); pos += piece) {
      // The last piece may be short: 1000 bytes in pieces of 63 end with 1000 - 15 * 63 = 55.
      const size_t n = std::min(piece, message.size() - pos);
      MD5Update(&context, reinterpret_cast<const BYTE*>(message.data() + pos), static_cast<UINT>(n));
    }
    BYTE digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    EXPECT_EQ(Hex(digest, sizeof digest), whole) << "pieces of " << piece;
  }
}

TEST(Md5, FinalLeavesTheContextAllZero) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const BYTE*>("some text"), 9);
  BYTE digest[MD5_DIGEST_LENGTH];
  MD5Final(digest, &context);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&context);
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + sizeof context), std::vector<BYTE>(sizeof context, 0));
}

// RFC 2104 and RFC 2202, section 2.
TEST(HmacMd5, ReproducesTheRfc2202Vectors) {
  std::string counting;
  // Key bytes 1 to 25.
  for (int i = 1; i <= 25; ++i) counting += static_cast<char>(i);
  const struct {
    std::string key, text, digest;
  } vectors[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {counting, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
      {"", "", "74e6f7298a9c2d168935f58c001bad88"},
  };
  for (const auto& v : vectors) EXPECT_EQ(HmacHex(v.text, v.key), v.digest) << v.text;
}

TEST(HmacMd5, KeysAboveOneBlockAreFirstReducedToTheirDigest) {
  auto digestOf = [](const std::string& key) {
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const BYTE*>(key.data()), static_cast<UINT>(key.size()));
    BYTE digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
  };
  // 65 bytes exceed the 64-byte block, so the key must act like its digest; 64 bytes fit and are
  // used as they are, so the digest must give a different result.
  const std::string key65(65, 'k');
  EXPECT_EQ(HmacHex("text", key65), HmacHex("text", digestOf(key65)));
  const std::string key64(64, 'k');
  EXPECT_NE(HmacHex("text", key64), HmacHex("text", digestOf(key64)));
}

}  // namespace
