#include "../codec/picture_test_support.h"
#include "remote/colour_conversion.h"
#include "remote/picture_coding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace picturetest;

// The program shares one parameter record between its threads: a login that switches
// the stream size writes the format into g_EncodeParams and re-opens the encoder on the
// user-interface thread, while the frame callback writes the format, quantiser, inter
// flag and frame into the same record and codes on the streaming thread. Each holds the
// encoder over its writes and its call; each picture then comes out at the size of the
// frame its own thread chose, or is refused whole. Without the holds, a switch between
// the frame's writes and its coding codes a CIF picture out of the QCIF frame.
TEST(PictureCodingThreadTest, EncoderReopensWhileFramesAreCodedFromTheSharedRecord) {
  BuildRgbToYuvTables();
  const std::vector<BYTE> qcif = MakeBgrFrame(176, 144, 0), cif = MakeBgrFrame(352, 288, 0);
  ASSERT_TRUE(RgbToYuv420(176, 144, qcif.data(), g_YuvQcif));
  ASSERT_TRUE(RgbToYuv420(352, 288, cif.data(), g_YuvCif));
  g_pfnPutByte = PutEncodedByte;
  g_EncodeParams = H263EncodeParams();
  g_EncodeParams.nFormat = 1;
  ASSERT_EQ(VideoEncoderOpen(&g_EncodeParams), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> coded{0}, refused{0}, wrong{0};
  std::thread streaming([&] {
    for (int frame = 0; !stop; ++frame) {
      const LONG format = frame % 2;
      const CEncoderHold hold;
      g_nEncodedLen = 1;
      g_EncodeParams.nQuant = 8;
      g_EncodeParams.nFormat = format;
      g_EncodeParams.bInter = 0;
      g_EncodeParams.pFrame = format ? g_YuvCif : g_YuvQcif;
      H263EncodeStats stats;
      if (VideoEncodeFrame(&g_EncodeParams, &stats) != 0) {
        ++refused;
        continue;
      }
      ++coded;
      const H263Header header = ParseH263Header(g_EncodedFrame + 1, static_cast<size_t>(g_nEncodedLen - 1));
      if (header.sourceFormat != (format ? 3 : 2)) ++wrong;
    }
  });
  // Logins go on until the streaming thread has seen both outcomes (bounded).
  for (int login = 0; login < 40 || ((coded == 0 || refused == 0) && login < 20000); ++login) {
    {
      const CEncoderHold hold;
      VideoEncoderClose(&g_EncodeParams);
      g_EncodeParams.nFormat = login % 2;
      EXPECT_EQ(VideoEncoderOpen(&g_EncodeParams), 0);
    }
    std::this_thread::yield();
  }
  stop = true;
  streaming.join();
  VideoEncoderClose(&g_EncodeParams);
  g_pfnPutByte = nullptr;

  EXPECT_GT(coded, 0);
  EXPECT_GT(refused, 0) << "every frame happened to match the open size";
  EXPECT_EQ(wrong, 0) << "a picture was coded at a size other than its frame's";
}

}  // namespace
