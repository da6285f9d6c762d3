// Writes the default skin set into a working folder's "Skins" folder: one INI file per
// window ("Main.ini", "Client.ini", the six panels and the Rec indicator) and, in a
// folder of the same name beside it, the window's five screen images as 24-bit BMP
// files. The images are drawn here: a dark slate surface, rounded shapes, light
// labels, buttons in four looks (normal, hover, pressed or checked, disabled), and dark
// wells where the standard controls and the picture sit. The button captions are drawn
// with the platform's text output; the labels are the skin's TEXTINFO entries.
//
// Beside the skins it writes the program's icon "QuorbelLive.ico" into the working
// folder: the skins' slate surface as a rounded tile with a camera lens in the accent
// colour, drawn as a "Q", and the red dot of recording, at the sizes a desktop asks for.
//
// Usage: ql_make_default_skins <working folder>

#include <qlafx/cdc.h>
#include <qlafx/dialog_template.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Channels are floats from 0 to 255, so blended layers add up without rounding until Channel
// writes the file.
struct Rgb {
  float r, g, b;
};

// The value is packed as 0xRRGGBB: 0x36A89E gives {54, 168, 158}.
constexpr Rgb Hex(std::uint32_t v) { return Rgb{float((v >> 16) & 0xFF), float((v >> 8) & 0xFF), float(v & 0xFF)}; }

// The palette.
constexpr Rgb kSurface = Hex(0x222A34);
constexpr Rgb kSurfaceTop = Hex(0x2C3744);
constexpr Rgb kFrame = Hex(0x566577);
constexpr Rgb kCard = Hex(0x28313C);
constexpr Rgb kCardEdge = Hex(0x3A4654);
constexpr Rgb kWell = Hex(0x0F141A);
constexpr Rgb kWellEdge = Hex(0x5A6B7E);
constexpr Rgb kAccent = Hex(0x36A89E);
constexpr Rgb kRecord = Hex(0xE0483E);
// The label colours stay packed because Triple writes them into the INI in that form; Hex converts
// them when they are drawn.
constexpr std::uint32_t kLabelColour = 0xC9D3DD;
constexpr std::uint32_t kTitleColour = 0xF0F4F8;
// The same face is drawn into the images and written into every TEXTINFO entry.
constexpr const char* kFace = "DejaVu Sans";

// One look of every button of a screen image.
enum class State { Normal, Over, Down, Disabled };

struct ButtonLook {
  Rgb top, bottom, edge, text;
};

// The Normal case falls out of the switch and takes the default look at the end.
ButtonLook LookOf(State state) {
  switch (state) {
    case State::Over: return {Hex(0x5A6E83), Hex(0x4C5E71), Hex(0x8FDCD4), Hex(0xFFFFFF)};
    case State::Down: return {Hex(0x2F9D93), Hex(0x26857D), Hex(0x9BE3DB), Hex(0xFFFFFF)};
    case State::Disabled: return {Hex(0x313A44), Hex(0x2D353F), Hex(0x3D4753), Hex(0x77838F)};
    case State::Normal: break;
  }
  // The fields are the gradient's top and bottom, the outline and the caption or icon colour.
  return {Hex(0x4A5766), Hex(0x3E4956), Hex(0x61717F), Hex(0xEEF2F6)};
}

// Pixel coordinates: x and y are the top-left corner, w and h the size.
struct Box {
  int x, y, w, h;
};

// Icons drawn instead of a caption.
enum class Icon { None, Minimize, Maximize, Close, Restore, Eraser, Eye, Sliders, Frame };

// Symbol buttons are drawn flat in the Normal and Disabled images, Check buttons get a check box
// left of the caption, and Push buttons get a centred caption.
enum class Kind { Push, Check, Symbol };

struct Button {
  const char* name;
  Box box;
  const char* caption;
  Kind kind;
  const char* tooltip;
  // With the default of None, the button initialisers without an icon can omit it.
  Icon icon = Icon::None;
};

struct Label {
  const char* name;
  Box box;
  const char* text;
  // The height is in pixels and is written into the INI's height field.
  int height;
  bool bold;
  bool centre;
  std::uint32_t colour;
};

// The window's outline: rounded rectangles joined together.
struct Rounded {
  Box box;
  float radius;
};

// The union of the shape rectangles decides both the mask and where the light frame runs.
struct Skin {
  const char* name;  // the INI file's name without ".ini", and the images' folder
  int width, height;
  std::vector<Rounded> shape;
  std::vector<Box> cards;  // lighter grouping areas
  std::vector<Box> wells;  // where standard controls and pictures sit
  std::vector<Button> buttons;
  std::vector<Label> labels;
  bool recordDot = false;
};

// Signed distance from a pixel centre to a rounded rectangle (negative inside).
float RoundedDistance(const Rounded& r, float px, float py) {
  // The distance is measured from the inner rectangle shrunk by the radius, less the radius.
  const float cx = r.box.x + r.box.w / 2.0f;
  const float cy = r.box.y + r.box.h / 2.0f;
  const float hx = r.box.w / 2.0f - r.radius;
  const float hy = r.box.h / 2.0f - r.radius;
  const float qx = std::fabs(px - cx) - hx;
  const float qy = std::fabs(py - cy) - hy;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  // Box {0, 0, 100, 50} with radius 10 has centre (50, 25), hx = 40 and hy = 15. The pixel centre
  // (50.5, 0.5) gives qx = -39.5 and qy = 9.5, so outside = 9.5 and the distance is 9.5 - 10 =
  // -0.5.
  return outside + std::min(std::max(qx, qy), 0.0f) - r.radius;
}

// The edge is smoothed over one pixel: a distance of -0.5 gives 1, 0 gives 0.5, and +0.5 gives 0.
float Coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  // The point is projected onto the segment, and t is clamped to 0 to 1, so beyond either end the
  // distance is to the endpoint, which gives round caps.
  const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

// Stores v in little-endian order at the given offset.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v, int count) {
  // With count 4, the value 54 becomes the bytes 36 00 00 00.
  for (int i = 0; i < count; ++i) bytes[at + i] = std::uint8_t(v >> (8 * i));
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The file is closed even when the write falls short. The result is true only if both the write
  // and the close succeed.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// The value is clamped before rounding to the nearest integer: 254.6 gives 255 and -3 gives 0.
std::uint8_t Channel(float value) { return std::uint8_t(std::lround(std::clamp(value, 0.0f, 255.0f))); }

// A row-major float RGB buffer that starts filled with the surface colour. Shapes are blended over
// it in the order they are drawn.
class Canvas {
 public:
  Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(std::size_t(width) * height, kSurface) {}

  void Blend(int x, int y, Rgb colour, float alpha) {
    // Pixels off the canvas are dropped, so shapes may reach past the edges. An alpha of 1
    // replaces the pixel and 0.5 goes halfway.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || alpha <= 0.0f) return;
    Rgb& p = m_pixels[std::size_t(y) * m_width + x];
    p.r += (colour.r - p.r) * alpha;
    p.g += (colour.g - p.g) * alpha;
    p.b += (colour.b - p.b) * alpha;
  }

  // Fills the shape given by a coverage function over a box, with a vertical gradient.
  void Fill(const Box& area, const std::function<float(float, float)>& coverage, Rgb top, Rgb bottom) {
    for (int y = area.y; y < area.y + area.h; ++y) {
      // The gradient runs from top at the first row to bottom at the last; an area one row high
      // gets only top.
      const float t = area.h > 1 ? float(y - area.y) / float(area.h - 1) : 0.0f;
      const Rgb c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t};
      // Coverage is sampled at pixel centres, matching Inside and the icon opacity.
      for (int x = area.x; x < area.x + area.w; ++x) Blend(x, y, c, coverage(x + 0.5f, y + 0.5f));
    }
  }

  void RoundedRect(const Box& b, float radius, Rgb top, Rgb bottom) {
    const Rounded r{b, radius};
    // The area is grown by one pixel so that the antialiased rim, half a pixel outside the box, is
    // also drawn.
    Fill(
        Grow(b, 1), [&r](float x, float y) { return Coverage(RoundedDistance(r, x, y)); }, top, bottom);
  }

  // A rounded outline of the given width inside the box.
  void RoundedEdge(const Box& b, float radius, float width, Rgb colour) {
    const Rounded r{b, radius};
    Fill(
        Grow(b, 1),
        [&](float x, float y) {
          const float d = RoundedDistance(r, x, y);
          // This is the minimum of "inside the outline" and "outside the line width further in".
          // With width 1, d = -0.5 gives 1 and d = -1.5 gives 0.
          return std::min(Coverage(d), Coverage(-d - width));
        },
        colour, colour);
  }

  void Line(float ax, float ay, float bx, float by, float width, Rgb colour) {
    // The box is padded by the width plus a pixel on every side so that the round caps and the
    // soft edge fit inside it.
    const Box area{int(std::min(ax, bx) - width - 1), int(std::min(ay, by) - width - 1),
                   int(std::fabs(bx - ax) + 2 * width + 3), int(std::fabs(by - ay) + 2 * width + 3)};
    Fill(
        area, [&](float x, float y) { return Coverage(SegmentDistance(x, y, ax, ay, bx, by) - width / 2); }, colour,
        colour);
  }

  void Disc(float cx, float cy, float radius, Rgb colour) {
    const Box area{int(cx - radius - 1), int(cy - radius - 1), int(2 * radius + 3), int(2 * radius + 3)};
    Fill(
        area, [&](float x, float y) { return Coverage(std::hypot(x - cx, y - cy) - radius); }, colour, colour);
  }

  // Text through the platform's text output: drawn white on black, its brightness is
  // the coverage with which the colour goes onto the canvas.
  void Text(const Box& b, const char* text, int pixelHeight, bool bold, Rgb colour, UINT format) {
    // The negative height makes the DIB top-down, so DIB row y is canvas row b.y + y.
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), b.w, -b.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, section);
    // The DIB is cleared to black so that pixels the text leaves untouched give zero coverage.
    std::memset(bits, 0, std::size_t(b.w) * b.h * 4);
    LOGFONT lf{};
    // A negative lfHeight asks for a character height in pixels instead of a cell height.
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    // lf is zero-initialised and at most LF_FACESIZE - 1 characters are copied, so the name stays
    // terminated.
    std::strncpy(lf.lfFaceName, kFace, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT rect{0, 0, b.w, b.h};
    // The text is set on a single line, vertically centred, and DT_NOPREFIX keeps '&' as a literal
    // character.
    DrawText(dc, text, -1, &rect, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) Blend(b.x + x, b.y + y, colour, ((pixels[y * b.w + x] >> 8) & 0xFF) / 255.0f);
    // The old font and bitmap are selected back before their replacements are deleted, and the DC
    // is deleted last.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(section);
    DeleteDC(dc);
  }

  // A bottom-up 24-bit BMP with the plain 54-byte header.
  bool WriteBmp(const std::string& path) const {
    // Rows are padded to a multiple of 4 bytes: a width of 351 gives 1053 bytes and a stride of
    // 1056.
    const std::uint32_t stride = (std::uint32_t(m_width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = stride * std::uint32_t(m_height);
    // 54 is the 14-byte file header plus the 40-byte info header.
    std::vector<std::uint8_t> file(54 + imageBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    // Offsets 2, 10, 14, 18, 22, 26, 28 and 34 hold the file size, pixel offset, info size, width,
    // height, planes, bit depth and image size. The positive height marks bottom-up rows, and the
    // zeroed compression field means uncompressed.
    Put(file, 2, std::uint32_t(file.size()), 4);
    Put(file, 10, 54, 4);
    Put(file, 14, 40, 4);
    Put(file, 18, std::uint32_t(m_width), 4);
    Put(file, 22, std::uint32_t(m_height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, 24, 2);
    Put(file, 34, imageBytes, 4);
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) {
        const Rgb& p = At(x, y);
        // Canvas row y goes to file row m_height - 1 - y, because the file's first row is the
        // bottom.
        std::uint8_t* out = &file[54 + std::size_t(m_height - 1 - y) * stride + std::size_t(x) * 3];
        // BMP pixels are stored blue, green, red.
        out[0] = Channel(p.b);
        out[1] = Channel(p.g);
        out[2] = Channel(p.r);
      }
    return WriteFile(path, file);
  }

  // At and Set do no bounds checks; callers pass coordinates inside the canvas.
  const Rgb& At(int x, int y) const { return m_pixels[std::size_t(y) * m_width + x]; }
  void Set(int x, int y, Rgb colour) { m_pixels[std::size_t(y) * m_width + x] = colour; }

  // A negative amount shrinks the box: Grow(b, -2) moves every side 2 pixels in.
  static Box Grow(const Box& b, int by) { return Box{b.x - by, b.y - by, b.w + 2 * by, b.h + 2 * by}; }

 private:
  int m_width, m_height;
  std::vector<Rgb> m_pixels;
};

// A pixel is inside when its centre lies in any shape rectangle, with the edge (distance 0)
// counting as inside.
bool Inside(const Skin& skin, int x, int y) {
  for (const Rounded& r : skin.shape)
    if (RoundedDistance(r, x + 0.5f, y + 0.5f) <= 0.0f) return true;
  return false;
}

void DrawIcon(Canvas& canvas, const Box& b, Icon icon, Rgb c) {
  const float cx = b.x + b.w / 2.0f, cy = b.y + b.h / 2.0f;
  // A 28 x 24 button gives s = 24 x 0.22 = 5.28.
  const float s = std::min(b.w, b.h) * 0.22f;  // half the icon's size
  switch (icon) {
    // The minimize bar sits below the centre at 0.6 of s.
    case Icon::Minimize: canvas.Line(cx - s, cy + s * 0.6f, cx + s, cy + s * 0.6f, 2.0f, c); break;
    case Icon::Maximize:
      canvas.RoundedEdge(Box{int(cx - s), int(cy - s), int(2 * s + 1), int(2 * s + 1)}, 1.5f, 1.8f, c);
      break;
    case Icon::Close:
      canvas.Line(cx - s, cy - s, cx + s, cy + s, 2.0f, c);
      canvas.Line(cx - s, cy + s, cx + s, cy - s, 2.0f, c);
      break;
    case Icon::Restore:  // four corners pointing inward: leave full screen
      for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
          const float px = cx + sx * s * 0.35f, py = cy + sy * s * 0.35f;
          canvas.Line(px, py, px + sx * s * 0.8f, py, 1.8f, c);
          canvas.Line(px, py, px, py + sy * s * 0.8f, 1.8f, c);
        }
      break;
    case Icon::Eraser:
      canvas.RoundedEdge(Box{int(cx - s), int(cy - s), int(2 * s + 1), int(2 * s + 1)}, 1.5f, 1.5f, c);
      canvas.Line(cx - s, cy + s, cx + s, cy - s, 1.8f, c);
      break;
    case Icon::Eye:
      canvas.RoundedEdge(Box{int(cx - s * 1.2f), int(cy - s * 0.7f), int(2.4f * s + 1), int(1.4f * s + 1)}, s * 0.7f,
                         1.5f, c);
      canvas.Disc(cx, cy, s * 0.38f, c);
      break;
    case Icon::Sliders:
      for (int i = -1; i <= 1; ++i) {
        const float y = cy + i * s * 0.75f;
        canvas.Line(cx - s, y, cx + s, y, 1.4f, c);
        canvas.Disc(cx + i * s * 0.5f, y, 2.2f, c);
      }
      break;
    case Icon::Frame:
      canvas.RoundedEdge(Box{int(cx - s), int(cy - s), int(2 * s + 1), int(2 * s + 1)}, 1.5f, 1.5f, c);
      // The filled inner square is inset 3 pixels from the outline on each side.
      canvas.RoundedRect(Box{int(cx - s + 3), int(cy - s + 3), int(2 * s - 5), int(2 * s - 5)}, 1.0f, c, c);
      break;
    case Icon::None: break;
  }
}

void DrawButton(Canvas& canvas, const Button& button, State state) {
  const ButtonLook look = LookOf(state);
  const Box& b = button.box;
  // The radius is at most 6, and a third of the shorter side for small buttons: a button 12 high
  // gets 4.
  const float radius = std::min(6.0f, std::min(b.w, b.h) / 3.0f);
  if (button.kind == Kind::Symbol && (state == State::Normal || state == State::Disabled)) {
    // Window symbols stay flat until the mouse is over them or they are pressed.
    DrawIcon(canvas, b, button.icon, look.text);
    return;
  }
  canvas.RoundedRect(b, radius, look.top, look.bottom);
  canvas.RoundedEdge(b, radius, 1.0f, look.edge);
  if (button.icon != Icon::None) {
    DrawIcon(canvas, b, button.icon, look.text);
    return;
  }
  Box text = b;
  if (button.kind == Kind::Check) {
    // A check box at the left: empty, or filled with a tick when pressed or checked.
    const int size = std::min(14, b.h - 10);
    const Box box{b.x + 8, b.y + (b.h - size) / 2, size, size};
    const bool on = state == State::Down;
    // The unchecked box is a dark well; the checked one is white with an accent tick.
    canvas.RoundedRect(box, 3.0f, on ? Hex(0xFFFFFF) : kWell, on ? Hex(0xFFFFFF) : kWell);
    canvas.RoundedEdge(box, 3.0f, 1.0f, on ? Hex(0xFFFFFF) : look.edge);
    if (on) {
      canvas.Line(box.x + size * 0.22f, box.y + size * 0.52f, box.x + size * 0.42f, box.y + size * 0.74f, 2.0f,
                  kAccent);
      canvas.Line(box.x + size * 0.42f, box.y + size * 0.74f, box.x + size * 0.8f, box.y + size * 0.28f, 2.0f, kAccent);
    }
    // The caption starts 8 pixels right of the check box and stops 4 pixels before the button's
    // right edge.
    text = Box{box.x + size + 8, b.y, b.x + b.w - (box.x + size + 8) - 4, b.h};
    canvas.Text(text, button.caption, std::min(13, b.h - 10), false, look.text, DT_LEFT);
    return;
  }
  // The caption is centred in the button shrunk by 2 pixels, at most 13 pixels high, or the
  // button's height less 9.
  canvas.Text(Canvas::Grow(b, -2), button.caption, std::min(13, b.h - 9), false, look.text, DT_CENTER);
}

// The layers go surface and frame, then cards, wells, the record dot and the buttons, each
// covering the ones before it. Only the buttons depend on state, so the four images differ only
// there.
Canvas DrawScreen(const Skin& skin, State state) {
  Canvas canvas(skin.width, skin.height);
  // The surface with a light frame along the outline; the outline itself is the mask's.
  for (int y = 0; y < skin.height; ++y) {
    // The top colour fades into the surface over the first quarter of the height; from height / 4
    // down, t * 4 is at least 1.
    const float t = float(y) / float(skin.height);
    const Rgb c{kSurfaceTop.r + (kSurface.r - kSurfaceTop.r) * std::min(1.0f, t * 4),
                kSurfaceTop.g + (kSurface.g - kSurfaceTop.g) * std::min(1.0f, t * 4),
                kSurfaceTop.b + (kSurface.b - kSurfaceTop.b) * std::min(1.0f, t * 4)};
    for (int x = 0; x < skin.width; ++x) {
      bool edge = false;
      // An inside pixel with any of its eight neighbours outside becomes frame, which gives a
      // one-pixel frame along the outline. Outside pixels are frame colour as well.
      if (Inside(skin, x, y)) {
        for (int dy = -1; dy <= 1 && !edge; ++dy)
          for (int dx = -1; dx <= 1 && !edge; ++dx) edge = !Inside(skin, x + dx, y + dy);
      }
      canvas.Set(x, y, Inside(skin, x, y) ? (edge ? kFrame : c) : kFrame);
    }
  }
  for (const Box& card : skin.cards) {
    canvas.RoundedRect(card, 8.0f, kCard, kCard);
    canvas.RoundedEdge(card, 8.0f, 1.0f, kCardEdge);
  }
  for (const Box& well : skin.wells) {
    // The edge colour is filled 2 pixels out and the dark fill 1 pixel out, which leaves a
    // one-pixel rim around the well.
    canvas.RoundedRect(Canvas::Grow(well, 2), 3.0f, kWellEdge, kWellEdge);
    canvas.RoundedRect(Canvas::Grow(well, 1), 2.0f, kWell, kWell);
  }
  if (skin.recordDot) {
    // Too small a window for a label: the sign is part of the picture.
    canvas.Disc(13.0f, skin.height / 2.0f, 5.0f, kRecord);
    canvas.Text(Box{22, 0, skin.width - 24, skin.height}, "REC", 12, true, Hex(kTitleColour), DT_LEFT);
  }
  for (const Button& button : skin.buttons) DrawButton(canvas, button, state);
  return canvas;
}

// The mask is black where Inside holds and white elsewhere, using the same test as the surface so
// that the frame follows the mask's outline.
bool WriteMask(const Skin& skin, const std::string& path) {
  Canvas mask(skin.width, skin.height);
  for (int y = 0; y < skin.height; ++y)
    for (int x = 0; x < skin.width; ++x) mask.Set(x, y, Inside(skin, x, y) ? Hex(0x000000) : Hex(0xFFFFFF));
  return mask.WriteBmp(path);
}

// "RRRGGGBBB", the skin's colour triple.
std::string Triple(std::uint32_t colour) {
  char text[16];
  // Each channel takes three digits: 0xC9D3DD gives "201211221", which ParseColour reads back as
  // 201, 211, 221.
  std::snprintf(text, sizeof text, "%03u%03u%03u", (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
  return text;
}

bool WriteIni(const Skin& skin, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  // The image paths are relative to the INI file and use backslashes.
  const std::string folder = std::string(skin.name) + "\\";
  std::fprintf(f, "; Quorbel Live default skin: %s window, %d x %d pixels.\n", skin.name, skin.width, skin.height);
  std::fprintf(
      f, "[Screen]\nMain=%smain.bmp\nMask=%smask.bmp\nOver=%sover.bmp\nDown=%sdown.bmp\nDisabled=%sdisabled.bmp\n",
      folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str());
  std::fprintf(f, "\n[BUTTONINFO]\n");
  // The numbering restarts in each section, so the keys run "1" to N without gaps, as ForEachEntry
  // reads them.
  int n = 0;
  for (const Button& b : skin.buttons)
    std::fprintf(f, "%d=%s,%d,%d,%d,%d,%s,F\n", ++n, b.name, b.box.x, b.box.y, b.box.w, b.box.h, b.tooltip);
  std::fprintf(f, "\n[TEXTINFO]\n");
  n = 0;
  for (const Label& l : skin.labels)
    std::fprintf(f, "%d=%s,%s,%s,N,%d,%s,%d,%d,%d,%d,%s,%s\n", ++n, l.name, kFace, l.bold ? "T" : "N", l.height,
                 Triple(l.colour).c_str(), l.box.x, l.box.y, l.box.w, l.box.h, l.text, l.centre ? "T" : "N");
  return std::fclose(f) == 0;
}

// Dialog units of a template font to pixels, as the dialogs place their controls.
struct Units {
  SIZE base;
  // x and w are quarters of the base width, and y and h eighths of the base height. With a base of
  // 8 x 16, (38, 66) maps to (76, 132).
  Box operator()(int x, int y, int w, int h) const {
    return Box{MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(w, base.cx, 4), MulDiv(h, base.cy, 8)};
  }
};

Units TemplateUnits(WORD pointSize) {
  DialogTemplate t;
  t.fontFace = "System";
  t.pointSize = pointSize;
  // The base units are those of a template using the "System" face at the given point size.
  return Units{GetDialogBaseUnits(t)};
}

Label Title(const char* text, int width) {
  // Every panel title sits at (20, 12), 26 pixels high, in 20-pixel bold text.
  return Label{"TXT_Title", Box{20, 12, width, 26}, text, 20, true, false, kTitleColour};
}

Label FieldLabel(const char* name, const char* text, const Box& field) {
  // Labels draw from their top edge, level with the text in the field.
  return Label{name, Box{20, field.y + 1, field.x - 28, field.h + 2}, text, 15, false, false, kLabelColour};
}

// A standard control's well: the edit boxes are as high as the template gives them,
// drop-down lists as high as their closed field.
Box Field(Box control, int closedHeight = 0) {
  // A drop-down's template height includes its open list, so the well takes only the closed
  // field's height.
  if (closedHeight > 0) control.h = closedHeight;
  return control;
}

// The place of a button beside a field's well: taller than the field by rise above and
// below, and as wide as the field's card leaves it with room to spare before its edge.
Box BesideField(const Box& field, const Box& card, int rise) {
  constexpr int kGap = 6, kRoom = 8;
  const int x = field.x + field.w + kGap;
  // A field at x 140, 168 wide, inside the card at 8, 336 wide, gives x = 314 and a width of 344 -
  // 8 - 314 = 22.
  return Box{x, field.y - rise, card.x + card.w - kRoom - x, field.h + 2 * rise};
}

std::vector<Button> ApplyCancel(int width, int y, const char* apply = "Apply", const char* cancel = "Cancel") {
  // The pair is centred: a width of 352 gives x = (352 - 208 - 16) / 2 = 64, so the buttons span
  // 64 to 168 and 184 to 288.
  const int w = 104, gap = 16, x = (width - 2 * w - gap) / 2;
  return {{"BTN_Apply", Box{x, y, w, 30}, apply, Kind::Push, "Apply"},
          {"BTN_Cancel", Box{x + w + gap, y, w, 30}, cancel, Kind::Push, "Cancel"}};
}

template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Each block builds one window. The order of the vectors sets the INI entry numbers, so the first
// label and first button become entry "1".
std::vector<Skin> DefaultSkins() {
  const Units du10 = TemplateUnits(10);
  const Units du8 = TemplateUnits(8);
  constexpr int kComboHeight = 22;
  std::vector<Skin> skins;

  // The main window: a title tab at the top left, the picture at (27, 40), 640 x 480.
  {
    // The body starts at y = 10, and a 300 x 60 tab at the top left joins it, which raises the
    // title area above the body.
    Skin s{"Main", 694, 610, {{Box{0, 10, 694, 600}, 16}, {Box{0, 0, 300, 60}, 16}}, {}, {}, {}, {}};
    s.wells = {Box{27, 40, 640, 480}};
    s.cards = {Box{14, 528, 666, 72}};
    s.labels = {{"TXT_Title", Box{48, 8, 220, 28}, "Quorbel Live", 20, true, false, kTitleColour}};
    s.buttons = {{"BTN_WebSite", Box{16, 10, 26, 26}, "Q", Kind::Symbol, "Web site", Icon::Eye},
                 {"BTN_Minimize", Box{598, 13, 28, 24}, "", Kind::Symbol, "Minimize", Icon::Minimize},
                 {"BTN_Maximize", Box{628, 13, 28, 24}, "", Kind::Symbol, "Full screen", Icon::Maximize},
                 {"BTN_Close", Box{658, 13, 28, 24}, "", Kind::Symbol, "Close", Icon::Close}};
    const char* const row1[][3] = {{"BTN_Device", "Camera", "Camera and picture size"},
                                   {"BTN_Alarm", "Alarm", "Alarm actions"},
                                   {"BTN_Sensitive", "Sensitivity", "Motion sensitivity"},
                                   {"BTN_Mail", "Mail", "Alarm mail"},
                                   {"BTN_Connect", "Remote", "Remote monitoring"},
                                   {"BTN_Detect", "Detect", "Start or stop detection"},
                                   {"BTN_Record", "Record", "Record a clip"}};
    // Buttons are 92 pixels apart: the seventh starts at 576 and ends at 662. Indices 5 and 6,
    // Detect and Record, are check buttons.
    for (int i = 0; i < 7; ++i)
      s.buttons.push_back(
          {row1[i][0], Box{24 + i * 92, 536, 86, 26}, row1[i][1], i >= 5 ? Kind::Check : Kind::Push, row1[i][2]});
    const char* const row2[][3] = {{"BTN_Full", "Whole", "Detect in the whole picture"},
                                   {"BTN_Area1", "Area 1", "Draw area 1"},
                                   {"BTN_Area2", "Area 2", "Draw area 2"},
                                   {"BTN_Area3", "Area 3", "Draw area 3"},
                                   {"BTN_Area4", "Area 4", "Draw area 4"},
                                   {"BTN_Area5", "Area 5", "Draw area 5"},
                                   {"BTN_Clear", "Clear", "Clear all areas"}};
    for (int i = 0; i < 7; ++i)
      s.buttons.push_back({row2[i][0], Box{24 + i * 92, 568, 86, 24}, row2[i][1], Kind::Push, row2[i][2]});
    skins.push_back(s);
  }

  // The viewer's window: the remote picture at (17, 38), 426 x 320.
  {
    Skin s{"Client", 460, 444, {{Box{0, 0, 460, 444}, 14}}, {}, {}, {}, {}};
    s.wells = {Box{17, 38, 426, 320}};
    s.cards = {Box{10, 366, 440, 70}};
    s.labels = {{"TXT_Title", Box{44, 6, 220, 26}, "Quorbel Live Viewer", 18, true, false, kTitleColour}};
    s.buttons = {{"BTN_WebSite", Box{14, 7, 24, 24}, "", Kind::Symbol, "Web site", Icon::Eye},
                 {"BTN_FullScreen", Box{366, 8, 28, 24}, "", Kind::Symbol, "Full screen", Icon::Maximize},
                 {"BTN_Minimize", Box{396, 8, 28, 24}, "", Kind::Symbol, "Minimize", Icon::Minimize},
                 {"BTN_Close", Box{426, 8, 28, 24}, "", Kind::Symbol, "Close", Icon::Close},
                 {"BTN_Connect", Box{17, 373, 209, 26}, "Connect to a camera", Kind::Push, "Remote monitoring"},
                 {"BTN_Detect", Box{234, 373, 209, 26}, "Detect", Kind::Check, "Start or stop detection"}};
    const char* const row[][3] = {{"BTN_Full", "Whole", "Whole picture"},
                                  {"BTN_Area1", "1", "Area 1"},
                                  {"BTN_Area2", "2", "Area 2"},
                                  {"BTN_Area3", "3", "Area 3"},
                                  {"BTN_Area4", "4", "Area 4"},
                                  {"BTN_Area5", "5", "Area 5"},
                                  {"BTN_Clear", "Clear", "Clear all areas"}};
    for (int i = 0; i < 7; ++i)
      s.buttons.push_back({row[i][0], Box{17 + i * 62, 405, 56, 24}, row[i][1], Kind::Push, row[i][2]});
    skins.push_back(s);
  }

  // The Device panel: three drop-down lists of an 8-point template.
  {
    Skin s{"Device", 351, 378, {{Box{0, 0, 351, 378}, 12}}, {}, {}, {}, {}};
    // Each list's well is the template field's place with the closed height of 22 pixels.
    const Box camera = Field(du8(38, 66, 115, 97), kComboHeight);
    const Box input = Field(du8(38, 98, 115, 86), kComboHeight);
    const Box size = Field(du8(38, 130, 115, 60), kComboHeight);
    s.cards = {Box{12, 48, 327, 220}};
    s.wells = {camera, input, size};
    s.labels = {Title("Camera", 200),
                {"TXT_Camera", Box{camera.x, camera.y - 24, 200, 20}, "Camera", 15, false, false, kLabelColour},
                {"TXT_Input", Box{input.x, input.y - 24, 200, 20}, "Video input", 15, false, false, kLabelColour},
                {"TXT_Size", Box{size.x, size.y - 24, 200, 20}, "Picture size", 15, false, false, kLabelColour}};
    // The Device panel's pair is labelled OK and Close.
    s.buttons = ApplyCancel(351, 322, "OK", "Close");
    skins.push_back(s);
  }

  // The Alarm panel.
  {
    Skin s{"Alarm", 352, 518, {{Box{0, 0, 352, 518}, 12}}, {}, {}, {}, {}};
    const Box sound = du10(70, 69, 84, 10);
    const Box clip = du10(70, 104, 84, 10);
    const Box limit = du10(106, 137, 30, 10);
    // The cards reach out to 8 pixels from the panel's sides to hold the "..." buttons.
    const Box files{8, 48, 336, 244};
    s.cards = {files, Box{8, 302, 336, 150}};
    s.wells = {sound, clip, limit};
    s.labels = {
        Title("Alarm", 200),
        FieldLabel("TXT_Sound", "Sound file", sound),
        FieldLabel("TXT_Clip", "Clip folder", clip),
        {"TXT_MB", Box{limit.x + limit.w + 8, limit.y + 1, 40, limit.h + 2}, "MB", 15, false, false, kLabelColour},
        {"TXT_Attach", Box{24, 310, 300, 22}, "Pictures in each mail", 15, false, false, kLabelColour},
        {"TXT_Interval", Box{24, 378, 300, 22}, "Alarm interval", 15, false, false, kLabelColour}};
    s.buttons = {
        {"BTN_PlayAudio", Box{20, sound.y - 34, 200, 26}, "Play a sound", Kind::Check, "Play a sound on alarm"},
        {"BTN_BrowseAudio", BesideField(sound, files, 3), "...", Kind::Push, "Choose the sound file"},
        {"BTN_CaptureClip", Box{20, clip.y - 34, 200, 26}, "Record a clip", Kind::Check, "Record a clip on alarm"},
        {"BTN_BrowseClip", BesideField(clip, files, 3), "...", Kind::Push, "Choose the clip folder"},
        {"BTN_Mail", Box{20, clip.y + 28, 200, 26}, "Send a mail", Kind::Check, "Send a mail on alarm"},
        {"BTN_Quota", Box{20, limit.y - 4, limit.x - 28, 26}, "Limit size", Kind::Check, "Limit the space clips take"}};
    const char* const counts[] = {"1", "3", "5"};
    const char* const attach[] = {"BTN_AttachX1", "BTN_AttachX3", "BTN_AttachX5"};
    const char* const interval[] = {"BTN_IntervalX1", "BTN_IntervalX3", "BTN_IntervalX5"};
    // The three counts sit 104 pixels apart, at x 24, 128 and 232, in two rows at y 336 and 404.
    for (int i = 0; i < 3; ++i) {
      s.buttons.push_back({attach[i], Box{24 + i * 104, 336, 96, 28}, counts[i], Kind::Push, "Pictures in each mail"});
      s.buttons.push_back({interval[i], Box{24 + i * 104, 404, 96, 28}, counts[i], Kind::Push, "Alarm interval"});
    }
    Append(s.buttons, ApplyCancel(352, 468));
    skins.push_back(s);
  }

  // The Sensitive panel: three levels as one group.
  {
    Skin s{"Sensitive", 351, 378, {{Box{0, 0, 351, 378}, 12}}, {}, {}, {}, {}};
    s.cards = {Box{12, 48, 327, 250}};
    s.labels = {
        Title("Sensitivity", 200),
        {"TXT_Hint", Box{28, 60, 300, 22}, "How small a motion raises an alarm", 14, false, false, kLabelColour}};
    s.buttons = {{"BTN_High", Box{40, 100, 271, 44}, "High", Kind::Push, "Small motions raise an alarm"},
                 {"BTN_Medium", Box{40, 166, 271, 44}, "Medium", Kind::Push, "Medium motions raise an alarm"},
                 {"BTN_Low", Box{40, 232, 271, 44}, "Low", Kind::Push, "Only large motions raise an alarm"}};
    Append(s.buttons, ApplyCancel(351, 322));
    skins.push_back(s);
  }

  // The Mail panel.
  {
    Skin s{"Mail", 365, 606, {{Box{0, 0, 365, 606}, 12}}, {}, {}, {}, {}};
    const Box fields[] = {du10(78, 50, 81, 10),  du10(78, 70, 81, 10),  du10(78, 90, 81, 10), du10(78, 109, 81, 10),
                          du10(78, 128, 81, 10), du10(78, 148, 81, 10), du10(78, 167, 64, 10)};
    const Box content = du10(19, 213, 143, 53);
    const char* const names[][2] = {
        {"TXT_Server", "Mail server"}, {"TXT_User", "User name"},  {"TXT_Password", "Password"}, {"TXT_To", "Send to"},
        {"TXT_From", "From"},          {"TXT_Subject", "Subject"}, {"TXT_Attach", "Attachment"}};
    // The card reaches out to 8 pixels from the panel's sides to hold the Browse button.
    const Box card{8, 48, 349, 462};
    s.cards = {card};
    for (int i = 0; i < 7; ++i) {
      s.wells.push_back(fields[i]);
      s.labels.push_back(FieldLabel(names[i][0], names[i][1], fields[i]));
    }
    s.wells.push_back(content);
    // The title goes in front so that it is TEXTINFO entry 1, as in the other panels.
    s.labels.insert(s.labels.begin(), Title("Alarm mail", 200));
    s.labels.push_back(
        {"TXT_Content", Box{content.x, content.y - 26, 200, 22}, "Message", 15, false, false, kLabelColour});
    // The Browse button belongs to the last field, the attachment.
    const Box& attach = fields[6];
    s.buttons = {{"BTN_Attached", BesideField(attach, card, 4), "Browse", Kind::Push, "Choose a file to attach"},
                 {"BTN_TrySend", Box{content.x, 518, content.w, 30}, "Send a test mail", Kind::Push,
                  "Send a mail with these settings now"}};
    Append(s.buttons, ApplyCancel(365, 562));
    skins.push_back(s);
  }

  // The Connect panel.
  {
    Skin s{"Connect", 352, 448, {{Box{0, 0, 352, 448}, 12}}, {}, {}, {}, {}};
    const Box fields[] = {du10(70, 50, 81, 10), du10(70, 70, 81, 10), du10(70, 90, 81, 10),
                          Field(du10(70, 109, 81, 56), kComboHeight)};
    const char* const names[][2] = {
        {"TXT_Server", "Server"}, {"TXT_User", "User name"}, {"TXT_Password", "Password"}, {"TXT_Size", "Size"}};
    s.cards = {Box{12, 48, 328, 300}};
    s.labels.push_back(Title("Remote monitoring", 260));
    for (int i = 0; i < 4; ++i) {
      s.wells.push_back(fields[i]);
      s.labels.push_back(FieldLabel(names[i][0], names[i][1], fields[i]));
    }
    s.buttons = {{"BTN_Connect", Box{40, 280, 128, 32}, "Connect", Kind::Push, "Connect"},
                 {"BTN_Disconnect", Box{184, 280, 128, 32}, "Disconnect", Kind::Push, "Disconnect"}};
    Append(s.buttons, ApplyCancel(352, 392));
    skins.push_back(s);
  }

  // The Tools panel of the full-screen view: two rows of small buttons.
  {
    Skin s{"Bar", 134, 60, {{Box{0, 0, 134, 60}, 8}}, {}, {}, {}, {}};
    const char* const zones[][3] = {{"BTN_Zone1", "1", "Area 1"},
                                    {"BTN_Zone2", "2", "Area 2"},
                                    {"BTN_Zone3", "3", "Area 3"},
                                    {"BTN_Zone4", "4", "Area 4"},
                                    {"BTN_Zone5", "5", "Area 5"}};
    // The zone buttons are 21 pixels apart, from x 4 to 88, and the whole-picture button follows
    // at 109.
    for (int i = 0; i < 5; ++i)
      s.buttons.push_back({zones[i][0], Box{4 + i * 21, 5, 19, 23}, zones[i][1], Kind::Push, zones[i][2]});
    s.buttons.push_back({"BTN_FullZone", Box{109, 5, 21, 23}, "", Kind::Push, "Whole picture", Icon::Frame});
    const Button row2[] = {
        {"BTN_ClearZone", Box{4, 32, 23, 23}, "", Kind::Push, "Clear all areas", Icon::Eraser},
        {"BTN_StartDetect", Box{30, 32, 23, 23}, "", Kind::Push, "Start or stop detection", Icon::Eye},
        {"BTN_Property", Box{56, 32, 23, 23}, "", Kind::Push, "Camera properties", Icon::Sliders},
        {"BTN_ZoomOut", Box{82, 32, 23, 23}, "", Kind::Push, "Leave full screen", Icon::Restore},
        {"BTN_Cancel", Box{108, 32, 22, 23}, "", Kind::Push, "Close", Icon::Close}};
    for (const Button& b : row2) s.buttons.push_back(b);
    skins.push_back(s);
  }

  // The Rec indicator: a pill with a red dot.
  {
    Skin s{"Rec", 56, 25, {{Box{0, 0, 56, 25}, 12}}, {}, {}, {}, {}};
    // The Rec window has no buttons or labels, only the dot and its "REC" text.
    s.recordDot = true;
    skins.push_back(s);
  }
  return skins;
}

// The program's icon at one size: a rounded tile of the skins' surface, a lens ring in
// the accent colour whose tail makes it a "Q", and the recording dot. Returns the
// picture; the tile's coverage of each pixel is its opacity.
struct IconPicture {
  // The opacity holds one value per pixel, row-major like the canvas.
  Canvas canvas;
  std::vector<float> opacity;
};

IconPicture DrawProgramIcon(int size) {
  const float s = float(size);
  // The corner radius is 22% of the size: 0.22 x 32 is about 7 pixels at 32.
  const Rounded tile{Box{0, 0, size, size}, s * 0.22f};
  IconPicture icon{Canvas(size, size), std::vector<float>(std::size_t(size) * size)};
  Canvas& c = icon.canvas;
  c.RoundedRect(tile.box, tile.radius, kSurfaceTop, kSurface);
  c.RoundedEdge(tile.box, tile.radius, std::max(1.0f, s / 32.0f), kFrame);
  const float cx = s * 0.47f, cy = s * 0.5f;
  // The dark disc drawn over the accent disc leaves a ring between 0.21 and 0.31 of the size.
  c.Disc(cx, cy, s * 0.31f, kAccent);
  c.Disc(cx, cy, s * 0.21f, kWell);
  c.Disc(cx - s * 0.07f, cy - s * 0.07f, s * 0.05f, Hex(kLabelColour));
  // The thick stroke running down to the right from the lens is the Q's tail.
  c.Line(cx + s * 0.1f, cy + s * 0.1f, cx + s * 0.3f, cy + s * 0.3f, s * 0.1f, kAccent);
  c.Disc(s * 0.8f, s * 0.2f, s * 0.085f, kRecord);
  // The opacity comes from the tile alone, so anything drawn past the tile's corners is
  // transparent.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      icon.opacity[std::size_t(y) * size + x] = Coverage(RoundedDistance(tile, x + 0.5f, y + 0.5f));
  return icon;
}

// An icon file holding one 32-bit picture with its opacity for each size.
bool WriteIcon(const std::string& path, const std::vector<int>& sizes) {
  // The header is 6 bytes and each directory entry 16; the images follow in the order of the
  // sizes.
  std::vector<std::uint8_t> file(6 + 16 * sizes.size(), 0);
  // The reserved word at offset 0 stays zero.
  Put(file, 2, 1, 2);  // an icon, not a cursor
  Put(file, 4, std::uint32_t(sizes.size()), 2);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int size = sizes[i];
    const IconPicture icon = DrawProgramIcon(size);
    // The mask has 1 bit per pixel with rows padded to 4 bytes: a size of 24 gives 4 bytes and 48
    // gives 8.
    const std::uint32_t maskStride = ((std::uint32_t(size) + 31) / 32) * 4;
    const std::uint32_t pixelBytes = std::uint32_t(size) * size * 4;
    std::vector<std::uint8_t> image(40 + pixelBytes + maskStride * size, 0);
    Put(image, 0, 40, 4);
    Put(image, 4, std::uint32_t(size), 4);
    Put(image, 8, std::uint32_t(2 * size), 4);  // the picture and the mask below it
    Put(image, 12, 1, 2);
    Put(image, 14, 32, 2);
    // The image's byte count covers the colour pixels and the mask.
    Put(image, 20, pixelBytes + maskStride * size, 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const Rgb& p = icon.canvas.At(x, y);
        const float opacity = icon.opacity[std::size_t(y) * size + x];
        // The rows are written bottom-up, like the BMP files.
        const std::size_t row = std::size_t(size - 1 - y);
        std::uint8_t* out = &image[40 + (row * size + std::size_t(x)) * 4];
        out[0] = Channel(p.b);
        out[1] = Channel(p.g);
        out[2] = Channel(p.r);
        out[3] = Channel(opacity * 255.0f);
        // The mask marks the fully transparent pixels for readers without opacity.
        if (out[3] == 0) image[40 + pixelBytes + row * maskStride + std::size_t(x) / 8] |= 0x80 >> (x % 8);
      }
    const std::size_t entry = 6 + 16 * i;
    // A width or height byte of 0 stands for 256; every size written here is below that.
    file[entry] = std::uint8_t(size < 256 ? size : 0);
    file[entry + 1] = std::uint8_t(size < 256 ? size : 0);
    Put(file, entry + 4, 1, 2);
    Put(file, entry + 6, 32, 2);
    Put(file, entry + 8, std::uint32_t(image.size()), 4);
    // Each image starts where the file ends at this point, since it is appended right after.
    Put(file, entry + 12, std::uint32_t(file.size()), 4);
    file.insert(file.end(), image.begin(), image.end());
  }
  return WriteFile(path, file);
}

}  // namespace

// The exit status is 2 for a wrong argument count, 1 when a file cannot be written, and 0 on
// success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <working folder>\n", argv[0]);
    return 2;
  }
  // The results of mkdir are not checked, so folders that already exist are used as they are; a
  // write into a missing folder fails later.
  const std::string skins = std::string(argv[1]) + "/Skins";
  ::mkdir(argv[1], 0755);
  ::mkdir(skins.c_str(), 0755);
  for (const Skin& skin : DefaultSkins()) {
    const std::string folder = skins + "/" + skin.name;
    ::mkdir(folder.c_str(), 0755);
    // The && stops at the first failure, so the mask is not written when the INI could not be.
    bool ok = WriteIni(skin, skins + "/" + skin.name + ".ini") && WriteMask(skin, folder + "/mask.bmp");
    const std::pair<State, const char*> screens[] = {{State::Normal, "main.bmp"},
                                                     {State::Over, "over.bmp"},
                                                     {State::Down, "down.bmp"},
                                                     {State::Disabled, "disabled.bmp"}};
    // Once ok is false, the remaining images are neither drawn nor written.
    for (const auto& [state, file] : screens) ok = ok && DrawScreen(skin, state).WriteBmp(folder + "/" + file);
    if (!ok) {
      std::fprintf(stderr, "cannot write the %s skin into %s\n", skin.name, skins.c_str());
      return 1;
    }
  }
  // The icon is written after every skin, so a failed skin exits before the icon is written.
  if (!WriteIcon(std::string(argv[1]) + "/QuorbelLive.ico", {16, 24, 32, 48, 64, 128})) {
    std::fprintf(stderr, "cannot write the program's icon into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
