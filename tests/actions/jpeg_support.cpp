/*
 * Reads a JPEG file back with libjpeg to report its size, its progressive flag, its first two
 * quantisation tables, its JFIF density and its decoded blue-green-red pixels. It also asks
 * libjpeg for the tables it would make at a given quality. Both entry points replace libjpeg's
 * error exit with Jump, which longjmps to the setjmp in ReadInto or TablesInto, so a libjpeg error
 * returns false there. The caller then destroys the libjpeg object whether the work succeeded or
 * not.
 */
#include "jpeg_support.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace {

// manager comes first, so the err pointer that libjpeg holds can be cast back to the whole struct
// to reach jump.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void Jump(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

// A missing table gives an empty vector; otherwise it gives the DCTSIZE2 (64) entries.
std::vector<unsigned> Table(const JQUANT_TBL* table) {
  std::vector<unsigned> values;
  if (table)
    for (int i = 0; i < DCTSIZE2; ++i) values.push_back(table->quantval[i]);
  return values;
}

bool ReadInto(jpeg_decompress_struct* info, ErrorJump* error, std::FILE* file, JpegFileInfo* out) {
  // setjmp returns 0 on the way in and nonzero only after Jump. In that case out may already hold
  // some header fields, but the caller marks it unread.
  if (setjmp(error->jump) != 0) return false;
  jpeg_stdio_src(info, file);
  jpeg_read_header(info, TRUE);
  out->width = int(info->image_width);
  out->height = int(info->image_height);
  out->bProgressive = info->progressive_mode != 0;
  out->lumaTable = Table(info->quant_tbl_ptrs[0]);
  out->chromaTable = Table(info->quant_tbl_ptrs[1]);
  out->densityUnit = info->density_unit;
  out->xDensity = info->X_density;
  out->yDensity = info->Y_density;
  // Blue-green-red output, a libjpeg-turbo extension, lets the buffer be compared byte for byte
  // with the BMP's expected picture.
  info->out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(info);
  out->bgr.resize(size_t(out->width) * size_t(out->height) * 3);
  while (info->output_scanline < info->output_height) {
    // Each scanline is decoded straight into its top-down row of out->bgr.
    JSAMPROW row = out->bgr.data() + size_t(info->output_scanline) * size_t(out->width) * 3;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

bool TablesInto(jpeg_compress_struct* info, ErrorJump* error, int quality, std::vector<unsigned>* luma,
                std::vector<unsigned>* chroma) {
  if (setjmp(error->jump) != 0) return false;
  info->in_color_space = JCS_RGB;
  info->input_components = 3;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
  jpeg_set_defaults(info);
  // TRUE forces baseline tables, so each entry is capped at 255 as a baseline file needs.
  jpeg_set_quality(info, quality, TRUE);
  *luma = Table(info->quant_tbl_ptrs[0]);
  *chroma = Table(info->quant_tbl_ptrs[1]);
  return true;
}

}  // namespace

JpegFileInfo ReadJpegFile(const std::string& path) {
  JpegFileInfo out;
  // If fopen fails, the result keeps bRead false; the deleter closes the file on every return.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return out;
  jpeg_decompress_struct info{};
  ErrorJump error{};
  info.err = jpeg_std_error(&error.manager);
  // Without this replacement, libjpeg's standard error exit would end the whole test process.
  error.manager.error_exit = Jump;
  jpeg_create_decompress(&info);
  out.bRead = ReadInto(&info, &error, file.get(), &out);
  jpeg_destroy_decompress(&info);
  return out;
}

void QualityTables(int quality, std::vector<unsigned>* luma, std::vector<unsigned>* chroma) {
  jpeg_compress_struct info{};
  ErrorJump error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = Jump;
  jpeg_create_compress(&info);
  TablesInto(&info, &error, quality, luma, chroma);
  jpeg_destroy_compress(&info);
}
