// The H.263 codec: baseline pictures (every optional coding mode off), intra only, at
// QCIF (176 x 144) and CIF (352 x 288), over libavcodec.
#pragma once

#include <qlwin/types.h>

#include <memory>
#include <vector>

class CH263Encoder {
 public:
  // An encoder for pictures of this size; nullptr for any size but QCIF and CIF, or when
  // the codec cannot be opened.
  static std::unique_ptr<CH263Encoder> Create(int nWidth, int nHeight);
  ~CH263Encoder();
  CH263Encoder(const CH263Encoder&) = delete;
  CH263Encoder& operator=(const CH263Encoder&) = delete;

  // Codes one intra picture at quantiser nQuant (1 to 31) from a planar 4:2:0 frame of
  // 32-bit samples: Y (width x height), then U and V (width/2 x height/2 each); a sample
  // above 255 counts as 255. The picture's bytes replace the contents of picture; it ends
  // on a byte boundary, filled with zero bits. false when the quantiser is out of range or
  // the codec fails.
  bool EncodeIntra(const DWORD* pFrame, int nQuant, std::vector<BYTE>& picture);

 private:
  struct Codec;
  explicit CH263Encoder(std::unique_ptr<Codec> codec);
  std::unique_ptr<Codec> m_pCodec;
};

class CH263Decoder {
 public:
  // nullptr when the codec cannot be opened.
  static std::unique_ptr<CH263Decoder> Create();
  ~CH263Decoder();
  CH263Decoder(const CH263Decoder&) = delete;
  CH263Decoder& operator=(const CH263Decoder&) = delete;

  // Decodes the one picture in the nLength bytes at pData (zero bytes before its start
  // code are skipped). false for a picture that is truncated or damaged where the codec
  // can tell, not intra, or of a size other than QCIF and CIF: such a picture is never
  // concealed and handed out. The picture's size may differ from the one before.
  bool Decode(const BYTE* pData, int nLength);

  // The last picture decoded: its size and its planes, 8-bit samples with rows packed
  // (Y width x height, U and V width/2 x height/2); valid until the next Decode.
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  const BYTE* GetY() const { return m_Planes.data(); }
  const BYTE* GetU() const { return GetY() + m_nWidth * m_nHeight; }
  const BYTE* GetV() const { return GetU() + m_nWidth * m_nHeight / 4; }

 private:
  struct Codec;
  explicit CH263Decoder(std::unique_ptr<Codec> codec);
  std::unique_ptr<Codec> m_pCodec;
  std::vector<BYTE> m_Planes;
  int m_nWidth = 0;
  int m_nHeight = 0;
};
