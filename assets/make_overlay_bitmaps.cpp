// Writes the default overlay bitmaps of the detector filter into a folder: the target
// marks "Target16.bmp" and "Target32.bmp" (a red sight) and the logos "logo32.bmp" and
// "logo64.bmp" (a blue badge with a light "Q"). Each is an uncompressed 24-bit bitmap
// with the plain 54-byte header and bottom-up rows; pure white pixels are transparent
// when the filter draws them, so the drawn parts avoid pure white.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Pixel {
  std::uint8_t blue, green, red;
};

constexpr Pixel kTransparent{255, 255, 255};
constexpr Pixel kSightRed{24, 24, 232};
constexpr Pixel kBadgeBlue{150, 70, 20};
constexpr Pixel kBadgeEdge{90, 40, 10};
constexpr Pixel kLetter{250, 250, 250};

// A square picture addressed top-down; written bottom-up.
class Picture {
 public:
  explicit Picture(int size) : m_size(size), m_pixels(std::size_t(size) * size, kTransparent) {}
  int Size() const { return m_size; }
  void Set(int x, int y, Pixel p) { m_pixels[std::size_t(y) * m_size + x] = p; }

  bool Write(const std::string& path) const {
    const std::uint32_t imageBytes = std::uint32_t(m_size) * m_size * 3;
    std::vector<std::uint8_t> file;
    auto put16 = [&file](std::uint32_t v) {
      file.push_back(std::uint8_t(v));
      file.push_back(std::uint8_t(v >> 8));
    };
    auto put32 = [&put16](std::uint32_t v) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    };
    file.push_back('B');
    file.push_back('M');
    put32(54 + imageBytes);  // file size
    put32(0);                // reserved
    put32(54);               // offset of the pixels
    put32(40);               // information header size
    put32(std::uint32_t(m_size));
    put32(std::uint32_t(m_size));  // positive height: bottom-up rows
    put16(1);                      // planes
    put16(24);                     // bits per pixel
    put32(0);                      // no compression
    put32(imageBytes);
    put32(2835);  // 72 dpi
    put32(2835);
    put32(0);
    put32(0);
    for (int y = m_size - 1; y >= 0; --y) {
      for (int x = 0; x < m_size; ++x) {
        const Pixel& p = m_pixels[std::size_t(y) * m_size + x];
        file.push_back(p.blue);
        file.push_back(p.green);
        file.push_back(p.red);
      }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
  }

 private:
  int m_size;
  std::vector<Pixel> m_pixels;
};

// Distance of the pixel centre (x, y) from the picture's centre.
double FromCentre(const Picture& pic, int x, int y) {
  const double c = pic.Size() / 2.0;
  return std::hypot(x + 0.5 - c, y + 0.5 - c);
}

// A sight: a ring, four ticks pointing at the centre and a centre dot.
Picture MakeTarget(int size) {
  Picture pic(size);
  const double line = size / 16.0;  // 1 pixel at 16, 2 at 32
  const double ring = size * 0.38;
  const int c = size / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = FromCentre(pic, x, y);
      const bool onRing = std::fabs(d - ring) <= line / 2 + 0.25;
      const bool onVertical = (x >= c - line && x < c) && (d > size * 0.16);
      const bool onHorizontal = (y >= c - line && y < c) && (d > size * 0.16);
      const bool onDot = d <= line + 0.25;
      if (onRing || onVertical || onHorizontal || onDot) pic.Set(x, y, kSightRed);
    }
  }
  return pic;
}

// A round blue badge with a dark edge and a light letter Q: a ring with a tail towards
// the lower right.
Picture MakeLogo(int size) {
  Picture pic(size);
  const double scale = size / 32.0;
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = FromCentre(pic, x, y);
      if (d > 15.5 * scale) continue;
      Pixel p = d > 14.0 * scale ? kBadgeEdge : kBadgeBlue;
      const bool onRing = d >= 6.0 * scale && d <= 9.5 * scale;
      // The tail runs along the diagonal from the ring's lower right outwards.
      const double u = (x + 0.5 - c) / scale;
      const double v = (y + 0.5 - c) / scale;
      const bool onTail = std::fabs(u - v) <= 1.8 && u >= 4.0 && u <= 11.0;
      if (onRing || onTail) p = kLetter;
      pic.Set(x, y, p);
    }
  }
  return pic;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const struct {
    const char* name;
    Picture picture;
  } bitmaps[] = {
      {"Target16.bmp", MakeTarget(16)},
      {"Target32.bmp", MakeTarget(32)},
      {"logo32.bmp", MakeLogo(32)},
      {"logo64.bmp", MakeLogo(64)},
  };
  for (const auto& bitmap : bitmaps) {
    const std::string path = folder + "/" + bitmap.name;
    if (!bitmap.picture.Write(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
