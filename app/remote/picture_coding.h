// The picture coding of the remote stream: the encoder and decoder entry points over the
// platform's H.263 codec, the process-wide frame buffer that receives the coded bytes
// through a byte sink, and the YUV frames the encoder reads.
//
// Threads: the frame callback converts, codes and fills the frame buffer on the media
// pipeline's streaming thread; the user-interface thread re-opens the encoder and sends
// and clears the buffer. The ready flag of the server's hand-off keeps the buffer's
// users apart; the encoder's own lock keeps a re-open from meeting a picture being
// coded. The decoder is used on the user-interface thread only.
#pragma once

#include "remote/remote_protocol.h"

// The encoder's parameter record. Word numbers are those of its callers; pointers take a
// pointer's width.
struct H263EncodeParams {
  LONG nInterMode;    // word 0: read by inter coding only; open sets 3
  LONG nFormat;       // word 1: format code, 0 = QCIF, 1 = CIF
  LONG nCustomWidth;  // words 2, 3: size of a custom format, which this codec refuses
  LONG nCustomHeight;
  LONG bInter;       // word 4: 0 = code an intra picture
  LONG nInterWord5;  // words 5, 6: read by inter coding only; open sets 0
  LONG nInterWord6;
  LONG nInterQuant;     // word 7: quantiser of inter coding; open sets 8
  LONG nQuant;          // word 8: quantiser of the picture; open sets 8
  const DWORD* pFrame;  // word 9: the YUV frame to code, of the format of word 1
};

// Counters of bits and macroblocks that an encoder adds to. The codec keeps its own
// counts, so VideoEncodeFrame leaves the record as it is.
struct H263EncodeStats {
  LONG nCounters[14] = {};
};

// The YUV frames the encoder reads: w x h x 1.5 samples each (see RgbToYuv420). Their
// rows start on cache lines, where the conversion stores whole lines.
constexpr int YUV_QCIF_SAMPLES = 176 * 144 * 3 / 2;
constexpr int YUV_CIF_SAMPLES = 352 * 288 * 3 / 2;
alignas(64) extern DWORD g_YuvQcif[YUV_QCIF_SAMPLES];
alignas(64) extern DWORD g_YuvCif[YUV_CIF_SAMPLES];

extern H263EncodeParams g_EncodeParams;

// The frame buffer: byte 0 stays 0 and goes first on the wire; a picture's coded bytes
// stand from index 1. g_nEncodedLen is the next write index (1 plus the bytes produced)
// and goes on counting past the capacity.
extern BYTE g_EncodedFrame[REMOTE_BUFFER_SIZE];
extern int g_nEncodedLen;
extern const int g_nEncodedCapacity;
// Pictures too long for the frame buffer, dropped rather than sent cut short.
extern int g_nOversizedFrames;

// The byte sink through which the encoder emits every byte it completes.
using PFNPUTBYTE = void (*)(int nByte);
extern PFNPUTBYTE g_pfnPutByte;

// Stores the byte at g_nEncodedLen while it is inside the buffer; counts it in every case.
void PutEncodedByte(int nByte);

// Copies the frame in g_EncodedFrame (the reserved byte and the picture) to pCopy
// (REMOTE_BUFFER_SIZE bytes) and returns its length. A picture that did not fit is not
// copied: the frame is counted in g_nOversizedFrames and 0 returned.
int TakeEncodedFrame(BYTE* pCopy);

// Opens the encoder for the format of word 1 (0 = QCIF, 1 = CIF) and sets words 0 and 4
// to 8 to 3, 0, 0, 0, 8 and 8. -1 for any other format or when the codec cannot be
// opened; the encoder is then closed. Safe against a picture being coded meanwhile on
// another thread: the one waits for the other.
int VideoEncoderOpen(H263EncodeParams* pParams);

// Codes the YUV frame of word 9 as one intra picture at the quantiser of word 8 and hands
// every byte to g_pfnPutByte; the picture ends on a byte boundary. 0 on success; -1
// without any byte when the encoder is not open, word 1 is not the format it was opened
// for, word 4 asks for inter coding, word 9 is empty, the quantiser is not 1 to 31, or
// the codec fails.
int VideoEncodeFrame(H263EncodeParams* pParams, H263EncodeStats* pStats);

// Closes the encoder. Every picture ends aligned, so no partial byte is pending.
void VideoEncoderClose(H263EncodeParams* pParams);

// Holds the encoder for a thread that writes g_EncodeParams and then opens or codes with
// it. Both threads use that one record, so each holds the encoder from its first write
// to the record until its call returns; the encoder calls may be made while it is held.
class CEncoderHold {
 public:
  CEncoderHold();
  CEncoderHold(const CEncoderHold&) = delete;
  CEncoderHold& operator=(const CEncoderHold&) = delete;
  ~CEncoderHold();
};

// Opens the decoder and builds the YUV-to-RGB tables.
void VideoDecoderOpen();

// Decodes one picture (the frame's bytes, the reserved byte included) into rgbOut as
// width x height x 3 bytes (see Yuv420ToRgb24) and reports the picture's size through
// pWidth and pHeight when given: draw it at that size. FALSE, with rgbOut untouched, when
// the decoder is not open, the picture does not decode (truncated, damaged, not intra,
// not QCIF or CIF), or rgbOut is missing or smaller than width x height x 3 bytes.
BOOL VideoDecodeFrame(const BYTE* in, int inLen, BYTE* rgbOut, int rgbCapacity, int* pWidth = nullptr,
                      int* pHeight = nullptr);

void VideoDecoderClose();
