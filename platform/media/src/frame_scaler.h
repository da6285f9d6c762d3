// Pixel-format conversion of whole frames through libswscale, between the camera
// formats (YUY2, NV12, I420) and 24-bit BGR.
//
// libswscale may read and write some bytes past the end of a row, so frames go through
// buffers of the scaler's own whose rows have room to spare; callers hand in and take
// out frames packed plane after plane, rows without padding (RGB24 as top-down BGR rows
// of width * 3 bytes).
#pragma once

#include <qlwin/types.h>

#include <cstdint>
#include <vector>

struct SwsContext;

struct PlaneShape {
  size_t rowBytes;
  size_t rows;
};

// The planes of a packed frame; empty for a subtype that is no camera format or RGB24.
std::vector<PlaneShape> PlaneShapes(const GUID& subtype, LONG width, LONG height);

// A frame whose rows are padded.
class CPaddedFrame {
 public:
  void Reset(const GUID& subtype, LONG width, LONG height);
  void ReadPacked(const BYTE* pFrame);
  void WritePacked(BYTE* pFrame) const;
  const BYTE* Row(size_t plane, size_t row) const { return m_pPlanes[plane] + row * size_t(m_strides[plane]); }
  uint8_t* const* Planes() { return m_pPlanes; }
  const int* Strides() const { return m_strides; }

 private:
  std::vector<PlaneShape> m_shapes;
  std::vector<BYTE> m_storage;
  uint8_t* m_pPlanes[4] = {};
  int m_strides[4] = {};
};

class CFrameScaler {
 public:
  CFrameScaler() = default;
  CFrameScaler(const CFrameScaler&) = delete;
  CFrameScaler& operator=(const CFrameScaler&) = delete;
  ~CFrameScaler();

  // Converts a packed frame of one subtype into the other; the result stays in Result()
  // until the next call. False when libswscale cannot convert.
  bool Convert(const GUID& from, const GUID& to, LONG width, LONG height, const BYTE* pFrame);
  const CPaddedFrame& Result() const { return m_result; }

 private:
  SwsContext* m_pContext = nullptr;
  CPaddedFrame m_source;
  CPaddedFrame m_result;
};
