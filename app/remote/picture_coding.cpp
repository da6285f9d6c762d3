/*
 * Wraps the H.263 codec behind the stream's entry points. The encoder is created for one format
 * under a recursive lock, codes an intra picture into a byte vector, and only then pushes each
 * byte through the byte sink. PutEncodedByte fills the frame buffer, and TakeEncodedFrame copies
 * the buffer out. The decoder is opened together with the YUV-to-RGB tables; it decodes a frame
 * and converts the planes to 3-byte pixels.
 */
#include "remote/picture_coding.h"

#include "remote/colour_conversion.h"

#include <qlcodec/h263_codec.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

alignas(64) DWORD g_YuvQcif[YUV_QCIF_SAMPLES];
alignas(64) DWORD g_YuvCif[YUV_CIF_SAMPLES];

H263EncodeParams g_EncodeParams;

BYTE g_EncodedFrame[REMOTE_BUFFER_SIZE];
// Starts at 1 so that the first coded byte lands after the reserved byte 0.
int g_nEncodedLen = 1;
const int g_nEncodedCapacity = REMOTE_BUFFER_SIZE;
int g_nOversizedFrames = 0;

PFNPUTBYTE g_pfnPutByte = nullptr;

namespace {

// The codec's picture state. The encoder is coded on the streaming thread and re-opened
// on the user-interface thread, so it is guarded (also across a CEncoderHold, hence
// recursive); the decoder lives on the latter alone.
struct EncoderState {
  std::recursive_mutex lock;
  std::unique_ptr<CH263Encoder> pEncoder;
  LONG nFormat = 0;
  std::vector<BYTE> picture;
};
EncoderState g_Encoder;
std::unique_ptr<CH263Decoder> g_pDecoder;

struct PICTURE_SIZE {
  int nWidth, nHeight;
};

// The sizes of the format codes this codec handles.
bool SizeOfFormat(LONG nFormat, PICTURE_SIZE& size) {
  switch (nFormat) {
    case 0: size = {176, 144}; return true;
    case 1: size = {352, 288}; return true;
    default: return false;
  }
}

}  // namespace

void PutEncodedByte(int nByte) {
  // Bytes past the capacity are counted but not stored, so a picture that is too long shows as
  // g_nEncodedLen above the capacity. For example, with a 40960-byte buffer, 41000 bytes produced
  // leave it at 41001.
  if (g_nEncodedLen < g_nEncodedCapacity) g_EncodedFrame[g_nEncodedLen] = static_cast<BYTE>(nByte);
  ++g_nEncodedLen;
}

int TakeEncodedFrame(BYTE* pCopy) {
  if (g_nEncodedLen > g_nEncodedCapacity) {
    ++g_nOversizedFrames;
    return 0;
  }
  std::memcpy(pCopy, g_EncodedFrame, sizeof g_EncodedFrame);
  return g_nEncodedLen;
}

int VideoEncoderOpen(H263EncodeParams* pParams) {
  const std::lock_guard<std::recursive_mutex> hold(g_Encoder.lock);
  // The old encoder is released first. A failed open therefore leaves no encoder, and
  // VideoEncodeFrame refuses until an open succeeds.
  g_Encoder.pEncoder.reset();
  PICTURE_SIZE size;
  if (!SizeOfFormat(pParams->nFormat, size)) return -1;
  g_Encoder.pEncoder = CH263Encoder::Create(size.nWidth, size.nHeight);
  if (!g_Encoder.pEncoder) return -1;
  g_Encoder.nFormat = pParams->nFormat;
  pParams->nInterMode = 3;
  pParams->bInter = 0;
  pParams->nInterWord5 = 0;
  pParams->nInterWord6 = 0;
  pParams->nInterQuant = 8;
  pParams->nQuant = 8;
  return 0;
}

int VideoEncodeFrame(H263EncodeParams* pParams, H263EncodeStats* /* pStats */) {
  const std::lock_guard<std::recursive_mutex> hold(g_Encoder.lock);
  if (!g_Encoder.pEncoder || pParams->nFormat != g_Encoder.nFormat || pParams->bInter != 0 || !pParams->pFrame)
    return -1;
  // The whole picture is coded into the vector before the sink sees any byte, so a failing encode
  // emits nothing.
  if (!g_Encoder.pEncoder->EncodeIntra(pParams->pFrame, pParams->nQuant, g_Encoder.picture)) return -1;
  if (g_pfnPutByte) {
    for (const BYTE byte : g_Encoder.picture) g_pfnPutByte(byte);
  }
  return 0;
}

void VideoEncoderClose(H263EncodeParams* /* pParams */) {
  const std::lock_guard<std::recursive_mutex> hold(g_Encoder.lock);
  g_Encoder.pEncoder.reset();
}

CEncoderHold::CEncoderHold() { g_Encoder.lock.lock(); }

CEncoderHold::~CEncoderHold() { g_Encoder.lock.unlock(); }

void VideoDecoderOpen() {
  g_pDecoder = CH263Decoder::Create();
  BuildYuvToRgbTables();
}

BOOL VideoDecodeFrame(const BYTE* in, int inLen, BYTE* rgbOut, int rgbCapacity, int* pWidth, int* pHeight) {
  if (!g_pDecoder || !g_pDecoder->Decode(in, inLen)) return FALSE;
  const int w = g_pDecoder->GetWidth();
  const int h = g_pDecoder->GetHeight();
  // The capacity is checked after decoding because only the decoded picture gives w and h. rgbOut
  // is written only once this check passes.
  if (!rgbOut || rgbCapacity < w * h * 3) return FALSE;
  Yuv420ToRgb24(g_pDecoder->GetY(), g_pDecoder->GetU(), g_pDecoder->GetV(), rgbOut, w, h);
  if (pWidth) *pWidth = w;
  if (pHeight) *pHeight = h;
  return TRUE;
}

void VideoDecoderClose() { g_pDecoder.reset(); }
