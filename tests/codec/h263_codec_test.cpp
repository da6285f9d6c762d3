/*
 * Checks the H.263 intra coder end to end. An encoder built for QCIF or CIF turns a synthetic YUV
 * frame into a picture, ParseH263Header reads the picture's header back, and a decoder
 * reconstructs it so it can be compared with the coded frame by PSNR. Other tests cover refused
 * sizes and quantisers, clipping of samples above 255, leading zero bytes, and a size change
 * between pictures. The failure fixture first codes one sound picture per size. After each
 * rejected input it checks that the decoder reports no picture and still decodes the QCIF picture.
 */
#include "picture_test_support.h"

#include <qlcodec/h263_codec.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace picturetest;
using Bytes = std::vector<BYTE>;

// One accepted picture size, with the source format code its header must carry: 2 for QCIF and 3
// for CIF, as listed in H263Header.
struct Size {
  int w, h, format;
};
const Size kSizes[] = {{176, 144, 2}, {352, 288, 3}};

// Codes one intra picture at the given quantiser. A failed EncodeIntra is recorded as a test
// failure, and the buffer is returned as it stands.
Bytes Encode(CH263Encoder& encoder, const std::vector<uint32_t>& frame, int quant = 8) {
  Bytes picture;
  EXPECT_TRUE(encoder.EncodeIntra(frame.data(), quant, picture));
  return picture;
}

// The picture's luma as decoded, compared with the frame coded.
double LumaPsnr(const CH263Decoder& decoder, const std::vector<uint32_t>& frame) {
  // Compares GetWidth() * GetHeight() luma samples, so 176 * 144 = 25344 for QCIF. The width is
  // widened to size_t before the product.
  return Psnr(decoder.GetY(), frame.data(), static_cast<size_t>(decoder.GetWidth()) * decoder.GetHeight());
}

TEST(H263CodecTest, OnlyQcifAndCifAreCoded) {
  for (const Size& size : kSizes) EXPECT_NE(CH263Encoder::Create(size.w, size.h), nullptr) << size.w;
  const struct {
    int w, h;
  } refused[] = {{128, 96}, {704, 576}, {1408, 1152}, {320, 240}, {176, 288}, {0, 0}, {-176, -144}};
  // Sub-QCIF, 4CIF and 16CIF are standard formats that the encoder still refuses. The list also
  // holds a size matching no format, a QCIF width with a CIF height, and zero and negative sizes.
  for (const auto& size : refused)
    EXPECT_EQ(CH263Encoder::Create(size.w, size.h), nullptr) << size.w << " x " << size.h;
}

// At quantiser 8 a coefficient's reconstruction step is 16: spread evenly, the error of
// a uniform quantiser of that step has an RMS of 16 / sqrt(12) = 4.6, a PSNR of 34.9 dB,
// and the dead zone around zero at most doubles the error of the coefficients it drops.
// 30 dB (an RMS error of 8) is thus the least a sound baseline coder gives this scene;
// planes out of place, a wrong quantiser or a concealed picture fall far below it.
constexpr double kMinPsnr = 30.0;

TEST(H263CodecTest, IntraPicturesAtTheFixedQuantiserDecodeClose) {
  const auto decoder = CH263Decoder::Create();
  ASSERT_NE(decoder, nullptr);
  for (const Size& size : kSizes) {
    const auto encoder = CH263Encoder::Create(size.w, size.h);
    ASSERT_NE(encoder, nullptr);
    // Codes four pictures per size, with the box moving 9 pixels per t. All come from the same
    // encoder, so their temporal references run from 0 to 3.
    for (int t = 0; t < 4; ++t) {
      const std::vector<uint32_t> frame = MakeYuvFrame(size.w, size.h, t);
      const Bytes picture = Encode(*encoder, frame);
      const H263Header header = ParseH263Header(picture.data(), picture.size());
      EXPECT_TRUE(IsBaselineIntra(header)) << size.w << " picture " << t;
      EXPECT_EQ(header.sourceFormat, size.format);
      EXPECT_EQ(header.quantiser, 8);
      EXPECT_EQ(header.temporalReference, t) << "pictures are counted";
      ASSERT_TRUE(decoder->Decode(picture.data(), static_cast<int>(picture.size()))) << size.w << " picture " << t;
      EXPECT_EQ(decoder->GetWidth(), size.w);
      EXPECT_EQ(decoder->GetHeight(), size.h);
      EXPECT_GT(LumaPsnr(*decoder, frame), kMinPsnr) << size.w << " picture " << t;
      const size_t luma = static_cast<size_t>(size.w) * size.h;
      // The U plane starts right after luma and V a quarter of luma later, each luma / 4 samples
      // long. For QCIF, U starts at 25344 and V at 31680, with 6336 samples each.
      EXPECT_GT(Psnr(decoder->GetU(), frame.data() + luma, luma / 4), kMinPsnr);
      EXPECT_GT(Psnr(decoder->GetV(), frame.data() + luma * 5 / 4, luma / 4), kMinPsnr);
    }
  }
}

TEST(H263CodecTest, QuantiserIsTakenPerPicture) {
  const auto encoder = CH263Encoder::Create(176, 144);
  const std::vector<uint32_t> frame = MakeYuvFrame(176, 144, 0);
  for (const int quant : {1, 12, 31}) {
    const Bytes picture = Encode(*encoder, frame, quant);
    EXPECT_EQ(ParseH263Header(picture.data(), picture.size()).quantiser, quant);
  }
  Bytes picture = {1, 2, 3};
  // The quantiser field is 5 bits wide and 0 is not a quantiser, so only 1 to 31 pass. Refused
  // calls, and the null frame, must leave the caller's buffer as it was; the check follows.
  for (const int quant : {0, 32, -8}) EXPECT_FALSE(encoder->EncodeIntra(frame.data(), quant, picture)) << quant;
  EXPECT_FALSE(encoder->EncodeIntra(nullptr, 8, picture));
  EXPECT_EQ(picture, (Bytes{1, 2, 3}));
}

TEST(H263CodecTest, SamplesAbove255CountAs255) {
  const auto encoder = CH263Encoder::Create(176, 144);
  std::vector<uint32_t> high(176 * 144 * 3 / 2, 0xFFFFFFFFu);
  // The first half of the luma plane becomes 256 and everything else stays 0xFFFFFFFF. So both
  // just-over and far-over values must code exactly like 255.
  std::fill(high.begin(), high.begin() + 176 * 144 / 2, 256u);
  std::vector<uint32_t> clipped(high.size(), 255u);
  Bytes a = Encode(*encoder, high), b = Encode(*encoder, clipped);
  // Only the temporal references differ.
  ASSERT_EQ(a.size(), b.size());
  // The 8-bit temporal reference follows the 22-bit start code, in bits 22 to 29, which fall
  // inside bytes 2 and 3. The other bits of those bytes are start code and PTYPE, and they match
  // in both pictures.
  a[2] = a[3] = b[2] = b[3] = 0;
  EXPECT_EQ(a, b);
}

TEST(H263CodecTest, ZeroBytesBeforeThePictureAreSkipped) {
  const auto encoder = CH263Encoder::Create(352, 288);
  const auto decoder = CH263Decoder::Create();
  const std::vector<uint32_t> frame = MakeYuvFrame(352, 288, 2);
  const Bytes picture = Encode(*encoder, frame);
  ASSERT_TRUE(decoder->Decode(picture.data(), static_cast<int>(picture.size())));
  // Keeps 352 * 288 * 3 / 2 bytes read from GetY onward, taking the three planes as one block, as
  // the reference output.
  const Bytes plain(decoder->GetY(), decoder->GetY() + 352 * 288 * 3 / 2);
  // With one or four zero bytes ahead, the start code is still byte-aligned. The decoder must find
  // it and produce identical planes.
  for (const size_t zeros : {1, 4}) {
    Bytes framed(zeros, 0);
    framed.insert(framed.end(), picture.begin(), picture.end());
    ASSERT_TRUE(decoder->Decode(framed.data(), static_cast<int>(framed.size()))) << zeros;
    EXPECT_EQ(Bytes(decoder->GetY(), decoder->GetY() + plain.size()), plain);
  }
}

TEST(H263CodecTest, SizeMayChangeFromPictureToPicture) {
  const auto decoder = CH263Decoder::Create();
  const auto qcif = CH263Encoder::Create(176, 144);
  const auto cif = CH263Encoder::Create(352, 288);
  const Bytes small = Encode(*qcif, MakeYuvFrame(176, 144, 0));
  const Bytes large = Encode(*cif, MakeYuvFrame(352, 288, 0));
  // The order small, large, small makes one decoder instance both grow and shrink its planes
  // between calls.
  for (const Bytes* picture : {&small, &large, &small}) {
    ASSERT_TRUE(decoder->Decode(picture->data(), static_cast<int>(picture->size())));
    EXPECT_EQ(decoder->GetWidth(), picture == &small ? 176 : 352);
  }
}

// SetUp codes one picture per size at t = 1, so m_Pictures[0] is QCIF and m_Pictures[1] is CIF.
class H263DecoderFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Size& size : kSizes) {
      const auto encoder = CH263Encoder::Create(size.w, size.h);
      m_Frames.push_back(MakeYuvFrame(size.w, size.h, 1));
      m_Pictures.push_back(Encode(*encoder, m_Frames.back()));
    }
    m_pDecoder = CH263Decoder::Create();
  }

  // Decodes and checks that a failure leaves no picture behind and that the decoder
  // still decodes a sound picture afterwards.
  bool Decode(const Bytes& data) {
    const bool decoded = m_pDecoder->Decode(data.data(), static_cast<int>(data.size()));
    if (!decoded) {
      // A failed decode must report width 0, the sign that no picture is left behind.
      EXPECT_EQ(m_pDecoder->GetWidth(), 0);
      const Bytes& sound = m_Pictures[0];
      // The QCIF picture serves as the recovery check, whichever size failed.
      EXPECT_TRUE(m_pDecoder->Decode(sound.data(), static_cast<int>(sound.size()))) << "the decoder kept a fault";
    }
    return decoded;
  }

  std::vector<std::vector<uint32_t>> m_Frames;
  std::vector<Bytes> m_Pictures;
  std::unique_ptr<CH263Decoder> m_pDecoder;
};

TEST_F(H263DecoderFailureTest, TruncatedPictureFails) {
  for (const Bytes& picture : m_Pictures) {
    // Every length of the small picture; the large one in steps, and all its last bytes.
    const size_t step = picture.size() > 4000 ? 13 : 1;
    // The increment parses as length += (length + 64 > size) ? 1 : step. For a 5000-byte picture
    // this gives lengths 1, 14, 27 and so on up to 4928, then 4941, then every length up to 4999.
    for (size_t length = 1; length<picture.size(); length += length + 64> picture.size() ? 1 : step)
      ASSERT_FALSE(Decode(Bytes(picture.begin(), picture.begin() + static_cast<long>(length))))
          << picture.size() << " cut to " << length;
  }
}

TEST_F(H263DecoderFailureTest, DamagedPictureFails) {
  // Uses the CIF picture, the larger of the two.
  const Bytes& picture = m_Pictures[1];
  const size_t middle = picture.size() / 2;
  const auto damaged = [&](auto change) {
    Bytes copy = picture;
    change(copy);
    return copy;
  };
  // Byte 2 holds the last start-code bits, so 0x40 there breaks the (byte & 0xFC) == 0x80 test.
  // Byte 4 covers header bits 32 to 39: the source format sits under mask 0x1C (4 is 4CIF, 1 is
  // sub-QCIF) and the picture-type bit is 0x02.
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"zeros in the middle", damaged([&](Bytes& b) { std::fill(b.begin() + middle, b.begin() + middle + 8, 0); })},
      {"ones in the middle", damaged([&](Bytes& b) { std::fill(b.begin() + middle, b.begin() + middle + 64, 0xFF); })},
      {"start code broken", damaged([](Bytes& b) { b[2] = 0x40; })},
      {"source format 4CIF", damaged([](Bytes& b) { b[4] = static_cast<BYTE>((b[4] & ~0x1C) | (4 << 2)); })},
      {"source format sub-QCIF", damaged([](Bytes& b) { b[4] = static_cast<BYTE>((b[4] & ~0x1C) | (1 << 2)); })},
      {"picture type inter", damaged([](Bytes& b) { b[4] |= 0x02; })},
      {"no picture at all", Bytes(100, 0)},
      {"empty", Bytes()},
  };
  // Each case goes through the fixture's Decode, so every failure is also checked to leave width 0
  // and a working decoder.
  for (const auto& c : cases) EXPECT_FALSE(Decode(c.data)) << c.name;
  // A null buffer and a negative length go straight to the decoder, without the fixture's recovery
  // check.
  EXPECT_FALSE(m_pDecoder->Decode(nullptr, 10));
  EXPECT_FALSE(m_pDecoder->Decode(picture.data(), -1));
}

}  // namespace
