#include "jpeg_codec.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void ExitOnError(j_common_ptr pInfo) { std::longjmp(reinterpret_cast<JpegError*>(pInfo->err)->jump, 1); }

// A warning means damaged data (a frame cut short, a corrupt scan) that libjpeg would
// fill with grey: give the frame up like any other error. Trace messages are dropped.
void FailOnWarning(j_common_ptr pInfo, int level) {
  if (level < 0) ExitOnError(pInfo);
}

void InitError(JpegError* pError) {
  jpeg_std_error(&pError->manager);
  pError->manager.error_exit = ExitOnError;
  pError->manager.emit_message = FailOnWarning;
}

// Kept out of the functions that call setjmp, so that no object with a destructor
// lives in a frame that longjmp leaves.
bool DecodeRows(jpeg_decompress_struct* pInfo, JpegError* pError, const BYTE* pData, size_t cbData, LONG width,
                LONG height, BYTE* pFirstRow, ptrdiff_t rowStride) {
  if (setjmp(pError->jump) != 0) return false;
  jpeg_mem_src(pInfo, pData, static_cast<unsigned long>(cbData));
  if (jpeg_read_header(pInfo, TRUE) != JPEG_HEADER_OK) return false;
  if (LONG(pInfo->image_width) != width || LONG(pInfo->image_height) != height) return false;
  pInfo->out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(pInfo);
  while (pInfo->output_scanline < pInfo->output_height) {
    JSAMPROW row = pFirstRow + rowStride * ptrdiff_t(pInfo->output_scanline);
    jpeg_read_scanlines(pInfo, &row, 1);
  }
  jpeg_finish_decompress(pInfo);
  return true;
}

bool EncodeRows(jpeg_compress_struct* pInfo, JpegError* pError, const BYTE* pBgr, LONG width, LONG height, int quality,
                unsigned char** ppOut, unsigned long* pcbOut) {
  if (setjmp(pError->jump) != 0) return false;
  jpeg_mem_dest(pInfo, ppOut, pcbOut);
  pInfo->image_width = JDIMENSION(width);
  pInfo->image_height = JDIMENSION(height);
  pInfo->input_components = 3;
  pInfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(pInfo);
  jpeg_set_quality(pInfo, quality, TRUE);
  jpeg_start_compress(pInfo, TRUE);
  while (pInfo->next_scanline < pInfo->image_height) {
    auto row = const_cast<JSAMPROW>(pBgr + size_t(pInfo->next_scanline) * size_t(width) * 3);
    jpeg_write_scanlines(pInfo, &row, 1);
  }
  jpeg_finish_compress(pInfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const BYTE* pData, size_t cbData, LONG width, LONG height, BYTE* pFirstRow, ptrdiff_t rowStride) {
  jpeg_decompress_struct info{};
  JpegError error{};
  InitError(&error);
  info.err = &error.manager;
  jpeg_create_decompress(&info);
  const bool bDone = DecodeRows(&info, &error, pData, cbData, width, height, pFirstRow, rowStride);
  jpeg_destroy_decompress(&info);
  return bDone;
}

std::vector<BYTE> EncodeJpeg(const BYTE* pBgr, LONG width, LONG height, int quality) {
  jpeg_compress_struct info{};
  JpegError error{};
  InitError(&error);
  info.err = &error.manager;
  jpeg_create_compress(&info);
  unsigned char* pOut = nullptr;
  unsigned long cbOut = 0;
  const bool bDone = EncodeRows(&info, &error, pBgr, width, height, quality, &pOut, &cbOut);
  jpeg_destroy_compress(&info);
  std::vector<BYTE> jpeg;
  if (bDone) jpeg.assign(pOut, pOut + cbOut);
  std::free(pOut);
  return jpeg;
}
