// A clip read back through libavformat and libavcodec, as a player reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ClipStream {
  std::string codec;  // libavcodec's codec name: "rawvideo", "mjpeg", "pcm_s16le"...
  bool bVideo = false;
  int width = 0;
  int height = 0;
  double frameRate = 0;        // video: frames per second of the stream
  int64_t headerFrames = 0;    // the frame (or block) count the file's header gives
  double durationSeconds = 0;  // as the container gives it
  int packets = 0;             // packets with data
  int decoded = 0;             // frames (or audio frames) that decoded
  int64_t audioSamples = 0;    // audio: samples per channel decoded
  std::vector<int64_t> pts;
};

struct ClipInfo {
  bool bOpened = false;
  std::vector<ClipStream> streams;
};

// Reads the whole file. With pFrames, the decoded video pictures of stream 0 are kept
// as top-down BGR rows (width * 3 bytes each), one entry a frame.
ClipInfo ReadClip(const std::string& path, std::vector<std::vector<uint8_t>>* pFrames = nullptr);
