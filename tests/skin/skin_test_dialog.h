// A skinned dialog for tests: it loads the skin file it is given and records what the
// skin reports to it. Also a recorder of message boxes and a writer of text files.
#pragma once

#include "skin/skin_dialog.h"

#include <qlafx/message_box.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

class TestSkinDialog : public CSkinDialog {
 public:
  static constexpr UINT kTemplate = 4102;

  // A popup of 200 x 100 dialog units at the screen's origin.
  static void RegisterTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 100;
    RegisterDialogTemplate(kTemplate, t);
  }

  explicit TestSkinDialog(std::string skinFile) : CSkinDialog(kTemplate, nullptr), m_skinFile(std::move(skinFile)) {}

  BOOL OnInitDialog() override {
    SetSkinFile(m_skinFile.c_str());
    initResult = CSkinDialog::OnInitDialog();
    return initResult;
  }
  void OnSkinButton(CString strName) override { buttons.push_back(strName); }
  void OnSkinMouseMove(CString strName, int x, int y) override { moves.emplace_back(strName, x, y); }
  void OnSkinSlider(CString strName, int nCode, int nPos) override { sliders.emplace_back(strName, nCode, nPos); }
  void OnSkinText(CString strName) override { texts.push_back(strName); }

  BOOL initResult = FALSE;
  std::vector<CString> buttons;
  std::vector<CString> texts;
  std::vector<std::tuple<CString, int, int>> moves;
  std::vector<std::tuple<CString, int, int>> sliders;

 private:
  std::string m_skinFile;
};

// Records every message box shown while it lives; each is answered with OK.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder()
      : m_previous(SetMessageBoxHook([this](const MessageBoxRequest& request) {
          shown.push_back(request);
          return IDOK;
        })) {}
  ~MessageBoxRecorder() { SetMessageBoxHook(m_previous); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<MessageBoxRequest> shown;

 private:
  MessageBoxHook m_previous;
};

inline void WriteTextFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}
