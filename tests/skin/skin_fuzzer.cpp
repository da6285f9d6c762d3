// Any bytes as a skin: an INI file (whose screen images all name one picture) and that
// picture, loaded into a skinned dialog. The window must open and close without reading
// or writing out of bounds, whatever the file and the picture hold.
//
// Input: the INI text, a zero byte, then the picture. A picture whose first byte is 'H'
// is a BMP header made from its next five bytes (width, height, bits per pixel) with
// the rest as pixels, so that odd sizes and short pixel data are reached at once; any
// other picture is written as it is.
#include "skin/skin_dialog.h"

#include <qlafx/message_box.h>
#include <qlafx/message_loop.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr UINT kTemplate = 4101;

class FuzzDialog : public CSkinDialog {
 public:
  explicit FuzzDialog(const std::string& path) : CSkinDialog(kTemplate, nullptr), m_path(path) {}
  BOOL OnInitDialog() override {
    SetSkinFile(m_path.c_str());
    return CSkinDialog::OnInitDialog();
  }

 private:
  std::string m_path;
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<std::uint8_t> Picture(const std::uint8_t* data, size_t size) {
  if (size < 6 || data[0] != 'H') return std::vector<std::uint8_t>(data, data + size);
  const std::uint32_t width = data[1] | data[2] << 8, height = data[3] | data[4] << 8;
  const std::uint16_t bits = data[5];
  std::vector<std::uint8_t> bmp(54, 0);
  auto put = [&bmp](size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, static_cast<std::uint32_t>(54 + size - 6), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, bits, 2);
  bmp.insert(bmp.end(), data + 6, data + size);
  return bmp;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.cx = 100;
  t.cy = 60;
  RegisterDialogTemplate(kTemplate, t);
  SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ql-skin-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  const std::string header = "[Screen]\nMain=pic.bmp\nMask=pic.bmp\nOver=pic.bmp\nDown=pic.bmp\nDisabled=pic.bmp\n";
  std::vector<std::uint8_t> ini(header.begin(), header.end());
  ini.insert(ini.end(), data, data + split);
  WriteFile(folder + "/skin.ini", ini);
  WriteFile(folder + "/pic.bmp",
            split < size ? Picture(data + split + 1, size - split - 1) : std::vector<std::uint8_t>());
  {
    FuzzDialog dialog(folder + "/skin.ini");
    if (dialog.Create(kTemplate)) {
      PumpWaitingMessages();
      dialog.DestroyWindow();
    }
  }
  PumpWaitingMessages();
  return 0;
}
