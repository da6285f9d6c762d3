/*
 * Drives the remote link's picture path end to end in one process. Camera BGR frames go through
 * RgbToYuv420 into the shared YUV buffers, and VideoEncodeFrame emits the coded picture byte by
 * byte through g_pfnPutByte into g_EncodedFrame, after its reserved first byte. VideoDecodeFrame
 * then turns those bytes back into a bitmap. The fixture opens encoder and decoder before each
 * test and closes them after, so tests share g_EncodedFrame, g_nEncodedLen, g_EncodeParams and
 * g_nOversizedFrames only through that reset. The rest checks refusals: formats that cannot be
 * opened, parameters that cannot be coded, pictures too big for the buffer, and output buffers too
 * small for the decoded size.
 */
#include "../codec/picture_test_support.h"
#include "remote/colour_conversion.h"
#include "remote/picture_coding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace picturetest;
using Bytes = std::vector<BYTE>;

// Bytes handed to the decoder as the viewer's drawing buffer; a CIF picture of 352 x 288 x 3 =
// 304128 bytes fits with room to spare.
constexpr int kViewerBuffer = 327680;

// One picture size as both ends see it: format is the code VideoEncoderOpen takes, sourceFormat
// the value the parsed picture header must carry, and yuv the shared buffer RgbToYuv420 fills for
// that size.
struct StreamFormat {
  int w, h, format, sourceFormat;
  DWORD* yuv;
};
const StreamFormat kQcif = {176, 144, 0, 2, g_YuvQcif};
const StreamFormat kCif = {352, 288, 1, 3, g_YuvCif};

// The server and the viewer of one process, set up as their start-ups do.
class PictureCodingTest : public ::testing::Test {
 protected:
  // The tables are built first because every test converts frames. The length starts at 1 because
  // byte 0 of g_EncodedFrame is reserved and coded bytes follow it. The encoder opens at CIF, and
  // tests that code QCIF reopen through Reopen.
  void SetUp() override {
    BuildRgbToYuvTables();
    std::memset(g_EncodedFrame, 0, sizeof g_EncodedFrame);
    g_nEncodedLen = 1;
    g_nOversizedFrames = 0;
    g_EncodeParams = H263EncodeParams();
    g_EncodeParams.nFormat = 1;
    ASSERT_EQ(VideoEncoderOpen(&g_EncodeParams), 0);
    // The sink is hooked up after the open, so every byte the encoder emits from here on lands in
    // g_EncodedFrame.
    g_pfnPutByte = PutEncodedByte;
    VideoDecoderOpen();
  }
  void TearDown() override {
    VideoEncoderClose(&g_EncodeParams);
    VideoDecoderClose();
    // Cleared so no test starts with the previous test's sink still set.
    g_pfnPutByte = nullptr;
  }

  // Closes before opening again, so one encoder is open at a time, now set for the stream's
  // format.
  static void Reopen(const StreamFormat& stream) {
    VideoEncoderClose(&g_EncodeParams);
    g_EncodeParams.nFormat = stream.format;
    ASSERT_EQ(VideoEncoderOpen(&g_EncodeParams), 0);
  }

  // One frame as the frame callback codes it.
  static int CodeFrame(const StreamFormat& stream, const Bytes& frame, int quant = 8) {
    // Resetting the length to 1 drops any earlier picture, so the buffer holds only this one.
    // bInter stays 0 since inter coding is refused. The function returns VideoEncodeFrame's code:
    // 0 when the picture was coded, -1 when it was refused.
    EXPECT_TRUE(RgbToYuv420(stream.w, stream.h, frame.data(), stream.yuv));
    g_nEncodedLen = 1;
    g_EncodeParams.nQuant = quant;
    g_EncodeParams.nFormat = stream.format;
    g_EncodeParams.bInter = 0;
    g_EncodeParams.pFrame = stream.yuv;
    H263EncodeStats stats;
    return VideoEncodeFrame(&g_EncodeParams, &stats);
  }
};

TEST_F(PictureCodingTest, OpenSetsTheRecordForTheFormat) {
  for (const StreamFormat* stream : {&kQcif, &kCif}) {
    H263EncodeParams params;
    // Filling every byte with 0x7F means each checked field holds a value the open must overwrite,
    // not a zero that passes by chance.
    std::memset(&params, 0x7F, sizeof params);
    params.nFormat = stream->format;
    ASSERT_EQ(VideoEncoderOpen(&params), 0);
    EXPECT_EQ(params.nInterMode, 3);
    EXPECT_EQ(params.bInter, 0);
    EXPECT_EQ(params.nInterWord5, 0);
    EXPECT_EQ(params.nInterWord6, 0);
    EXPECT_EQ(params.nInterQuant, 8);
    EXPECT_EQ(params.nQuant, 8);
    EXPECT_EQ(params.nFormat, stream->format);
  }
}

TEST_F(PictureCodingTest, OtherFormatsAreRefusedAndLeaveNoEncoder) {
  // Reopening at CIF first leaves an open encoder for each failing open to replace. The CodeFrame
  // check then shows the failed open left none: coding returns -1 and emits nothing.
  for (const int format : {2, 3, 4, 5, -1}) {
    Reopen(kCif);
    H263EncodeParams params = H263EncodeParams();
    params.nFormat = format;
    params.nCustomWidth = 320;
    params.nCustomHeight = 240;
    EXPECT_EQ(VideoEncoderOpen(&params), -1) << format;
    EXPECT_EQ(CodeFrame(kCif, MakeBgrFrame(352, 288, 0)), -1) << "an encoder stayed open after format " << format;
    EXPECT_EQ(g_nEncodedLen, 1) << "bytes were emitted";
  }
}

TEST_F(PictureCodingTest, FramesTravelFromCameraToViewer) {
  for (const StreamFormat* stream : {&kQcif, &kCif}) {
    Reopen(*stream);
    for (int t = 0; t < 3; ++t) {
      const Bytes camera = MakeBgrFrame(stream->w, stream->h, t);
      ASSERT_EQ(CodeFrame(*stream, camera), 0);
      const int length = g_nEncodedLen;
      // More than the reserved byte was written, and no more than a frame the link can carry.
      ASSERT_GT(length, 1);
      ASSERT_LE(length, REMOTE_BUFFER_SIZE);
      EXPECT_EQ(g_EncodedFrame[0], 0) << "the reserved byte";
      // Parsed from byte 1, past the reserved byte, over the length - 1 coded bytes.
      const H263Header header = ParseH263Header(g_EncodedFrame + 1, static_cast<size_t>(length - 1));
      EXPECT_TRUE(IsBaselineIntra(header));
      EXPECT_EQ(header.sourceFormat, stream->sourceFormat);
      EXPECT_EQ(header.quantiser, 8);

      Bytes shown(kViewerBuffer);
      int w = 0, h = 0;
      // The decoder gets the buffer with its reserved byte, as the viewer receives it, and reports
      // the size it decoded.
      ASSERT_TRUE(VideoDecodeFrame(g_EncodedFrame, length, shown.data(), kViewerBuffer, &w, &h));
      EXPECT_EQ(w, stream->w);
      EXPECT_EQ(h, stream->h);
      // The viewer's bytes, drawn as a bottom-up BGR bitmap, are the camera's picture.
      // Chroma subsampling at the box's edges and the colour conversions' floors (up to 5
      // a channel) add to the coding error of at least 30 dB: 28 dB is an RMS error of 10.
      EXPECT_GT(Psnr(shown.data(), camera.data(), camera.size()), 28.0) << stream->w << " frame " << t;
    }
  }
}

TEST_F(PictureCodingTest, PicturesEndOnAByteBoundary) {
  Reopen(kQcif);
  const Bytes camera = MakeBgrFrame(176, 144, 0);
  ASSERT_EQ(CodeFrame(kQcif, camera), 0);
  // Only the coded bytes, without the reserved byte.
  const Bytes first(g_EncodedFrame + 1, g_EncodedFrame + g_nEncodedLen);
  // The next picture goes on where the last one ended: it starts with its own start code.
  H263EncodeStats stats;
  // g_nEncodedLen is not reset, so the same YUV picture is coded again and appended after the
  // first.
  ASSERT_EQ(VideoEncodeFrame(&g_EncodeParams, &stats), 0);
  const Bytes both(g_EncodedFrame + 1, g_EncodedFrame + g_nEncodedLen);
  ASSERT_GT(both.size(), first.size() + 3);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
  // Masking with 0xFC keeps the top six bits. With the two zero bytes, these checks find the
  // 22-bit H.263 picture start code at the first byte after the first picture.
  EXPECT_EQ(both[first.size()], 0);
  EXPECT_EQ(both[first.size() + 1], 0);
  EXPECT_EQ(both[first.size() + 2] & 0xFC, 0x80);
}

TEST_F(PictureCodingTest, EncoderRefusesWhatItCannotCode) {
  Reopen(kQcif);
  const Bytes camera = MakeBgrFrame(176, 144, 0);
  // The YUV buffer is filled once; each case then changes fields of the record opened for QCIF.
  ASSERT_TRUE(RgbToYuv420(176, 144, camera.data(), g_YuvQcif));
  const struct {
    const char* name;
    LONG format, inter, quant;
    const DWORD* frame;
  } cases[] = {
      {"format other than the one opened", 1, 0, 8, g_YuvQcif},
      {"inter coding", 0, 1, 8, g_YuvQcif},
      {"quantiser 0", 0, 0, 0, g_YuvQcif},
      {"quantiser 32", 0, 0, 32, g_YuvQcif},
      {"no frame", 0, 0, 8, nullptr},
  };
  // A null stats pointer is passed. Each case must return -1 and leave the length at 1, so not one
  // byte reaches the sink.
  for (const auto& c : cases) {
    g_nEncodedLen = 1;
    g_EncodeParams.nFormat = c.format;
    g_EncodeParams.bInter = c.inter;
    g_EncodeParams.nQuant = c.quant;
    g_EncodeParams.pFrame = c.frame;
    EXPECT_EQ(VideoEncodeFrame(&g_EncodeParams, nullptr), -1) << c.name;
    EXPECT_EQ(g_nEncodedLen, 1) << c.name;
  }
}

TEST_F(PictureCodingTest, SinkKeepsTheBufferAndCountsOn) {
  // Two slots are left. Bytes 1 and 2 fill them, and bytes 3 to 5 are only counted, so the length
  // ends 3 past the buffer and byte 0 stays untouched.
  g_nEncodedLen = REMOTE_BUFFER_SIZE - 2;
  for (int byte = 1; byte <= 5; ++byte) PutEncodedByte(byte);
  EXPECT_EQ(g_nEncodedLen, REMOTE_BUFFER_SIZE + 3);
  EXPECT_EQ(g_EncodedFrame[REMOTE_BUFFER_SIZE - 2], 1);
  EXPECT_EQ(g_EncodedFrame[REMOTE_BUFFER_SIZE - 1], 2);
  EXPECT_EQ(g_EncodedFrame[0], 0);
}

TEST_F(PictureCodingTest, OversizedPictureIsDroppedNotCut) {
  Bytes copy(REMOTE_BUFFER_SIZE, 0xEE);
  g_nEncodedLen = REMOTE_BUFFER_SIZE;
  // A length exactly equal to REMOTE_BUFFER_SIZE is still taken whole and not counted as
  // oversized.
  EXPECT_EQ(TakeEncodedFrame(copy.data()), REMOTE_BUFFER_SIZE) << "a full buffer is sent";
  EXPECT_EQ(g_nOversizedFrames, 0);

  // Noise at the finest quantiser codes to far more than the buffer holds.
  Bytes noise(352 * 288 * 3);
  unsigned state = 12345;
  // A fixed-seed linear congruential generator, keeping the top eight bits of its state, gives the
  // same noise on each run.
  for (BYTE& b : noise) b = static_cast<BYTE>((state = state * 1103515245u + 12345u) >> 24);
  // Quantiser 1 is passed through CodeFrame's quant argument.
  ASSERT_EQ(CodeFrame(kCif, noise, 1), 0);
  ASSERT_GT(g_nEncodedLen, REMOTE_BUFFER_SIZE);
  std::fill(copy.begin(), copy.end(), 0xEE);
  // An oversized picture yields 0, is counted in g_nOversizedFrames, and leaves copy as it was.
  EXPECT_EQ(TakeEncodedFrame(copy.data()), 0);
  EXPECT_EQ(g_nOversizedFrames, 1);
  EXPECT_EQ(copy, Bytes(REMOTE_BUFFER_SIZE, 0xEE)) << "nothing of the picture is handed on";
  EXPECT_EQ(GetFramePacketCount(g_nEncodedLen), 0) << "nor could it be cut into packets";
}

TEST_F(PictureCodingTest, ViewerDrawsAtTheSizeDecodedAndNeverPastItsBuffer) {
  // The server codes CIF while the viewer asked for QCIF.
  ASSERT_EQ(CodeFrame(kCif, MakeBgrFrame(352, 288, 1)), 0);
  // The coded length is saved once and reused for each capacity below.
  const int length = g_nEncodedLen;

  // 352 x 288 x 3 = 304128 bytes, the smallest capacity the CIF picture can be drawn into; the
  // cases sit below it, one byte under it, at it and above it.
  const int cif = 352 * 288 * 3;
  const struct {
    const char* name;
    int capacity;
    bool decoded;
  } cases[] = {
      {"room for QCIF only", 176 * 144 * 3, false},
      {"one byte short", cif - 1, false},
      {"exactly enough", cif, true},
      {"the viewer's buffer", kViewerBuffer, true},
  };
  for (const auto& c : cases) {
    const auto out = std::make_unique<BYTE[]>(static_cast<size_t>(c.capacity));
    std::memset(out.get(), 0xEE, static_cast<size_t>(c.capacity));
    // Starting at -1 shows a refused decode leaves the size outputs as they were.
    int w = -1, h = -1;
    EXPECT_EQ(VideoDecodeFrame(g_EncodedFrame, length, out.get(), c.capacity, &w, &h), c.decoded) << c.name;
    if (c.decoded) {
      EXPECT_EQ(w, 352) << c.name;
      EXPECT_EQ(h, 288) << c.name;
    } else {
      EXPECT_EQ(w, -1) << c.name;
      EXPECT_TRUE(std::all_of(out.get(), out.get() + c.capacity, [](BYTE b) { return b == 0xEE; }))
          << c.name << ": output touched";
    }
  }
  // A null output buffer is refused even with capacity enough.
  EXPECT_FALSE(VideoDecodeFrame(g_EncodedFrame, length, nullptr, kViewerBuffer));
}

TEST_F(PictureCodingTest, BrokenFrameDrawsNothing) {
  ASSERT_EQ(CodeFrame(kCif, MakeBgrFrame(352, 288, 2)), 0);
  Bytes out(kViewerBuffer, 0xEE);
  // Half the bytes and no bytes both fail, and neither touches out.
  EXPECT_FALSE(VideoDecodeFrame(g_EncodedFrame, g_nEncodedLen / 2, out.data(), kViewerBuffer)) << "truncated";
  EXPECT_FALSE(VideoDecodeFrame(g_EncodedFrame, 0, out.data(), kViewerBuffer)) << "empty";
  EXPECT_EQ(out, Bytes(kViewerBuffer, 0xEE));
  // Once the decoder is closed, decoding fails until VideoDecoderOpen runs again. The same bytes
  // then decode, so the earlier failures came from the input or the closed state, not from the
  // picture.
  VideoDecoderClose();
  EXPECT_FALSE(VideoDecodeFrame(g_EncodedFrame, g_nEncodedLen, out.data(), kViewerBuffer)) << "decoder closed";
  VideoDecoderOpen();
  EXPECT_TRUE(VideoDecodeFrame(g_EncodedFrame, g_nEncodedLen, out.data(), kViewerBuffer)) << "decoder re-opened";
}

}  // namespace
