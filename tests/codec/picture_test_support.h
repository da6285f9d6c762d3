// Synthetic camera scenes, picture comparison and the H.263 picture header, for the
// picture-coding tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace picturetest {

// A camera-like scene at time t, as red, green and blue of the pixel at (x, y) counted
// from the top left: a sky that brightens towards the horizon, darker ground with a soft
// texture, and a bright box moving across.
struct Rgb {
  int r, g, b;
};
inline Rgb SceneColour(int x, int y, int w, int h, int t) {
  const int horizon = h * 5 / 8;
  const int boxLeft = (w / 8 + 9 * t) % (w - w / 4), boxTop = h / 3;
  if (x >= boxLeft && x < boxLeft + w / 5 && y >= boxTop && y < boxTop + h / 4) return {220, 60 + x % 8, 40};
  if (y < horizon) return {90 + 100 * y / horizon, 140 + 80 * y / horizon, 235};
  const double texture = 12 * std::sin(x * 0.21) * std::cos(y * 0.17);
  return {110 + static_cast<int>(texture), 95 + static_cast<int>(texture), 60};
}

// The scene as a camera frame: a bottom-up BGR bitmap, rows packed.
inline std::vector<uint8_t> MakeBgrFrame(int w, int h, int t) {
  std::vector<uint8_t> frame;
  frame.reserve(static_cast<size_t>(w) * h * 3);
  for (int memoryRow = 0; memoryRow < h; ++memoryRow) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = SceneColour(x, h - 1 - memoryRow, w, h, t);
      frame.insert(frame.end(), {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r)});
    }
  }
  return frame;
}

// The scene as planar YUV 4:2:0 in 32-bit samples (BT.601 studio range).
inline std::vector<uint32_t> MakeYuvFrame(int w, int h, int t) {
  std::vector<uint32_t> yuv(static_cast<size_t>(w) * h * 3 / 2);
  const auto clamp = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = SceneColour(x, y, w, h, t);
      yuv[static_cast<size_t>(y) * w + x] = clamp(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255);
    }
  uint32_t* u = yuv.data() + static_cast<size_t>(w) * h;
  uint32_t* v = u + static_cast<size_t>(w) * h / 4;
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) {
      const Rgb c = SceneColour(x, y, w, h, t);
      *u++ = clamp(128 + (-37.797 * c.r - 74.203 * c.g + 112 * c.b) / 255);
      *v++ = clamp(128 + (112 * c.r - 93.786 * c.g - 18.214 * c.b) / 255);
    }
  return yuv;
}

// Peak signal-to-noise ratio of b against a over n samples, in dB.
template <class A, class B>
double Psnr(const A* a, const B* b, size_t n) {
  double squares = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squares += d * d;
  }
  return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / squares);
}

// The picture layer of an H.263 picture header (ITU-T H.263, 5.1), read from the first
// byte-aligned picture start code.
struct H263Header {
  bool found = false;
  int temporalReference = 0;
  int sourceFormat = 0;  // 1 sub-QCIF, 2 QCIF, 3 CIF, 4 4CIF, 5 16CIF, 7 extended
  bool inter = false;
  bool splitScreen = false, documentCamera = false, freezeRelease = false;
  bool unrestrictedVectors = false, arithmeticCoding = false, advancedPrediction = false, pbFrames = false;
  int quantiser = 0;
  bool continuousPresence = false;
};

inline H263Header ParseH263Header(const uint8_t* data, size_t size) {
  H263Header header;
  size_t start = 0;
  while (start + 2 < size && !(data[start] == 0 && data[start + 1] == 0 && (data[start + 2] & 0xFC) == 0x80)) ++start;
  if (start + 8 > size) return header;
  size_t bit = start * 8 + 22;  // past the 22-bit start code
  const auto read = [&](int bits) {
    int value = 0;
    for (int i = 0; i < bits; ++i, ++bit) value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
    return value;
  };
  header.found = true;
  header.temporalReference = read(8);
  if (read(1) != 1 || read(1) != 0) return H263Header();
  header.splitScreen = read(1);
  header.documentCamera = read(1);
  header.freezeRelease = read(1);
  header.sourceFormat = read(3);
  header.inter = read(1);
  header.unrestrictedVectors = read(1);
  header.arithmeticCoding = read(1);
  header.advancedPrediction = read(1);
  header.pbFrames = read(1);
  header.quantiser = read(5);
  header.continuousPresence = read(1);
  return header;
}

// Whether the header is that of a baseline intra picture: every optional mode off.
inline bool IsBaselineIntra(const H263Header& h) {
  return h.found && !h.inter && !h.splitScreen && !h.documentCamera && !h.freezeRelease && !h.unrestrictedVectors &&
         !h.arithmeticCoding && !h.advancedPrediction && !h.pbFrames && !h.continuousPresence;
}

}  // namespace picturetest
