#include <qlcodec/ximage.h>

#include <qlwin/bitmap.h>
#include <qlwin/path.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <sys/stat.h>

namespace {

// A side longer than this is no picture the program makes; it also bounds the memory a
// damaged header can ask for.
constexpr LONG kMaxSide = 16384;
// No snapshot comes near this; a larger file is not read at all.
constexpr std::streamoff kMaxFileBytes = std::streamoff(1) << 30;

// libjpeg reports fatal errors through error_exit, which must not return: jump back.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void ExitOnError(j_common_ptr pInfo) { std::longjmp(reinterpret_cast<JpegError*>(pInfo->err)->jump, 1); }

// JFIF density in dots per inch from a resolution in pixels per metre.
std::uint16_t DotsPerInch(LONG pelsPerMeter) {
  const double dpi = std::round(double(pelsPerMeter) * 0.0254);
  return std::uint16_t(dpi < 1 ? 1 : dpi > 65535 ? 65535 : dpi);
}

// Kept apart from the objects with destructors, which longjmp must not leave behind.
bool CompressRows(jpeg_compress_struct* pInfo, JpegError* pError, std::FILE* pFile, const BYTE* pBgr, LONG width,
                  LONG height, LONG xPelsPerMeter, LONG yPelsPerMeter) {
  if (setjmp(pError->jump) != 0) return false;
  jpeg_stdio_dest(pInfo, pFile);
  pInfo->image_width = JDIMENSION(width);
  pInfo->image_height = JDIMENSION(height);
  pInfo->input_components = 3;
  pInfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(pInfo);
  jpeg_set_quality(pInfo, CxImage::kJpegQuality, TRUE);
  if (xPelsPerMeter > 0 && yPelsPerMeter > 0) {
    pInfo->density_unit = 1;
    pInfo->X_density = DotsPerInch(xPelsPerMeter);
    pInfo->Y_density = DotsPerInch(yPelsPerMeter);
  }
  jpeg_start_compress(pInfo, TRUE);
  while (pInfo->next_scanline < pInfo->image_height) {
    auto row = const_cast<JSAMPROW>(pBgr + size_t(pInfo->next_scanline) * size_t(width) * 3);
    jpeg_write_scanlines(pInfo, &row, 1);
  }
  jpeg_finish_compress(pInfo);
  return true;
}

}  // namespace

bool CxImage::Load(const char* fileName, DWORD imageType) {
  m_bgr.clear();
  m_width = m_height = 0;
  if (fileName == nullptr) return false;
  std::ifstream file(ResolvePath(fileName), std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size <= 0 || size > kMaxFileBytes) return false;
  std::vector<BYTE> data(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(data.data()), size)) return false;
  return Decode(data.data(), data.size(), imageType);
}

bool CxImage::Decode(const BYTE* pData, size_t cbData, DWORD imageType) {
  m_bgr.clear();
  m_width = m_height = 0;
  if (pData == nullptr || imageType != CXIMAGE_FORMAT_BMP) return false;
  return DecodeBmp(pData, cbData);
}

bool CxImage::DecodeBmp(const BYTE* pData, size_t cbData) {
  BITMAPFILEHEADER fileHeader;
  BITMAPINFOHEADER header;
  if (cbData < sizeof fileHeader + sizeof header) return false;
  std::memcpy(&fileHeader, pData, sizeof fileHeader);
  std::memcpy(&header, pData + sizeof fileHeader, sizeof header);
  if (fileHeader.bfType != 0x4D42 || header.biSize < sizeof header) return false;
  if (header.biCompression != BI_RGB) return false;
  const WORD bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const LONG width = header.biWidth;
  const int64_t signedHeight = header.biHeight;
  const LONG height = LONG(signedHeight < 0 ? -signedHeight : signedHeight);
  if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide) return false;

  // The colour table follows the header; its entries are blue, green, red, unused.
  size_t colours = 0;
  if (bits <= 8) {
    colours = header.biClrUsed != 0 ? header.biClrUsed : size_t(1) << bits;
    if (colours > (size_t(1) << bits)) return false;
  }
  const size_t tableOffset = sizeof fileHeader + size_t(header.biSize);
  if (tableOffset > cbData || colours * 4 > cbData - tableOffset) return false;
  const BYTE* pTable = pData + tableOffset;

  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  const size_t pixelOffset = fileHeader.bfOffBits;
  if (pixelOffset > cbData || stride * size_t(height) > cbData - pixelOffset) return false;

  m_bgr.resize(size_t(width) * size_t(height) * 3);
  for (LONG y = 0; y < height; ++y) {
    // Rows are stored bottom-up unless the height is negative.
    const LONG storedRow = signedHeight < 0 ? y : height - 1 - y;
    const BYTE* pIn = pData + pixelOffset + stride * size_t(storedRow);
    BYTE* pOut = m_bgr.data() + size_t(y) * size_t(width) * 3;
    for (LONG x = 0; x < width; ++x, pOut += 3) {
      if (bits >= 24) {
        const BYTE* pPixel = pIn + size_t(x) * (bits / 8);
        pOut[0] = pPixel[0];
        pOut[1] = pPixel[1];
        pOut[2] = pPixel[2];
        continue;
      }
      const size_t bit = size_t(x) * bits;
      const unsigned index = (pIn[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      // An index past the table is drawn black.
      const BYTE* pEntry = index < colours ? pTable + index * 4 : nullptr;
      pOut[0] = pEntry ? pEntry[0] : 0;
      pOut[1] = pEntry ? pEntry[1] : 0;
      pOut[2] = pEntry ? pEntry[2] : 0;
    }
  }
  m_width = width;
  m_height = height;
  m_xPelsPerMeter = header.biXPelsPerMeter;
  m_yPelsPerMeter = header.biYPelsPerMeter;
  return true;
}

bool CxImage::Save(const char* fileName, DWORD imageType) const {
  if (!IsValid() || fileName == nullptr || imageType != CXIMAGE_FORMAT_JPG) return false;
  const std::string path = ResolvePath(fileName);
  std::FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;

  jpeg_compress_struct info{};
  JpegError error{};
  jpeg_std_error(&error.manager);
  error.manager.error_exit = ExitOnError;
  info.err = &error.manager;
  jpeg_create_compress(&info);
  bool bWritten = CompressRows(&info, &error, pFile, m_bgr.data(), m_width, m_height, m_xPelsPerMeter, m_yPelsPerMeter);
  // The first failure is the one the caller is told of.
  int nError = bWritten ? 0 : errno;
  jpeg_destroy_compress(&info);
  struct stat status {};
  const bool bRegular = fstat(fileno(pFile), &status) == 0 && S_ISREG(status.st_mode);
  if (std::fflush(pFile) != 0 && bWritten) {
    nError = errno;
    bWritten = false;
  }
  if (std::fclose(pFile) != 0 && bWritten) {
    nError = errno;
    bWritten = false;
  }
  if (bWritten) return true;
  // A picture cut short is worse than none; a device written to stays.
  if (bRegular) std::remove(path.c_str());
  errno = nError;
  return false;
}
