#include "../codec/picture_test_support.h"
#include "remote/colour_conversion.h"
#include "remote/picture_coding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace picturetest;

// A login that switches the stream size re-opens the encoder on the user-interface
// thread while the streaming thread may be coding a frame for an earlier viewer: each
// call waits for the other, and a frame of the size no longer open is refused whole.
TEST(PictureCodingThreadTest, EncoderReopensWhileFramesAreCoded) {
  BuildRgbToYuvTables();
  const std::vector<BYTE> qcif = MakeBgrFrame(176, 144, 0), cif = MakeBgrFrame(352, 288, 0);
  ASSERT_TRUE(RgbToYuv420(176, 144, qcif.data(), g_YuvQcif));
  ASSERT_TRUE(RgbToYuv420(352, 288, cif.data(), g_YuvCif));
  g_pfnPutByte = PutEncodedByte;
  H263EncodeParams opener = H263EncodeParams();
  opener.nFormat = 1;
  ASSERT_EQ(VideoEncoderOpen(&opener), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> coded{0}, refused{0}, wrong{0};
  std::thread streaming([&] {
    for (int frame = 0; !stop; ++frame) {
      H263EncodeParams params = H263EncodeParams();
      params.nFormat = frame % 2;
      params.nQuant = 8;
      params.pFrame = params.nFormat ? g_YuvCif : g_YuvQcif;
      g_nEncodedLen = 1;
      H263EncodeStats stats;
      if (VideoEncodeFrame(&params, &stats) != 0) {
        ++refused;
        continue;
      }
      ++coded;
      const H263Header header = ParseH263Header(g_EncodedFrame + 1, static_cast<size_t>(g_nEncodedLen - 1));
      if (header.sourceFormat != (params.nFormat ? 3 : 2)) ++wrong;
    }
  });
  // Logins go on until the streaming thread has seen both outcomes (bounded).
  for (int login = 0; login < 40 || ((coded == 0 || refused == 0) && login < 20000); ++login) {
    VideoEncoderClose(&opener);
    opener.nFormat = login % 2;
    EXPECT_EQ(VideoEncoderOpen(&opener), 0);
    std::this_thread::yield();
  }
  stop = true;
  streaming.join();
  VideoEncoderClose(&opener);
  g_pfnPutByte = nullptr;

  EXPECT_GT(coded, 0);
  EXPECT_GT(refused, 0) << "every frame happened to match the open size";
  EXPECT_EQ(wrong, 0) << "a frame was coded at a size other than its own";
}

}  // namespace
