// What the panel tests share: clicks on skin buttons and controls as a user makes them,
// texts of controls, steps run from inside a modal loop, message boxes answered by the
// test, review pictures, and the effective capabilities that let even root meet the
// file-system refusals a user meets.
#pragma once

#include <qlafx/cfiledialog.h>
#include <qlafx/common_controls.h>
#include <qlafx/cwnd.h>
#include <qlafx/message_box.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>
#include <skin/skin_controls.h>
#include <skin/skin_dialog.h>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

inline POINT CentreOf(HWND hWnd) {
  RECT rect;
  ::GetWindowRect(hWnd, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// A left click in the middle of the window, through the layer's input routing.
inline void ClickWindow(HWND hWnd) {
  const POINT point = CentreOf(hWnd);
  SimulateMouseMove(point);
  SimulateMouseDown(point);
  SimulateMouseUp(point);
}

inline HWND SkinButton(CSkinDialog& dlg, const char* name) {
  for (int i = 0; i < dlg.m_arrButtons.GetSize(); ++i)
    if (dlg.m_arrButtons[i]->m_strName == name) return dlg.m_arrButtons[i]->m_hWnd;
  return nullptr;
}

inline void ClickSkinButton(CSkinDialog& dlg, const char* name) {
  HWND button = SkinButton(dlg, name);
  ASSERT_NE(button, nullptr) << name;
  ClickWindow(button);
}

inline std::string ControlText(HWND dialog, int id) {
  char text[1024] = "";
  ::GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

inline std::string WindowText(HWND hWnd) {
  char text[1024] = "";
  ::GetWindowText(hWnd, text, sizeof text);
  return text;
}

// The names a file dialog's list shows, in order.
inline std::vector<std::string> ListedNames(HWND dialog) {
  std::vector<std::string> names;
  HWND list = ::GetDlgItem(dialog, lst1);
  for (auto item = reinterpret_cast<HTREEITEM>(::SendMessage(list, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
       item = reinterpret_cast<HTREEITEM>(
           ::SendMessage(list, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char text[256];
    TVITEM info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = sizeof text;
    ::SendMessage(list, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
    names.push_back(text);
  }
  return names;
}

// Types the text into the window with the focus, key by key.
inline void TypeText(const std::string& text) { SimulateTyping(text.c_str()); }

// Selects the whole text of the focused box and types over it.
inline void ReplaceText(HWND edit, const std::string& text) {
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  SimulateKey(VK_DELETE);
  TypeText(text);
}

// Steps run one timer tick after another on the user-interface thread, also while a
// modal loop runs; a step that returns false is tried again at the next tick.
class ModalScript {
 public:
  explicit ModalScript(std::vector<std::function<bool()>> steps) {
    Steps().assign(steps.begin(), steps.end());
    m_hHelper = ::CreateWindowEx(0, WC_GENERIC, "", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr);
    ::SetTimer(m_hHelper, 1, 5, [](HWND, UINT, UINT_PTR, DWORD) {
      if (!Steps().empty() && Steps().front()()) Steps().pop_front();
    });
  }
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;
  ~ModalScript() {
    ::DestroyWindow(m_hHelper);
    Steps().clear();
  }
  bool Done() const { return Steps().empty(); }

 private:
  static std::deque<std::function<bool()>>& Steps() {
    static std::deque<std::function<bool()>> steps;
    return steps;
  }
  HWND m_hHelper;
};

// Records every message box and answers it with the next prepared answer (IDOK when
// none is left).
class BoxRecorder {
 public:
  BoxRecorder() {
    m_previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
      texts.push_back(request.text);
      types.push_back(request.type);
      if (answers.empty()) return IDOK;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  ~BoxRecorder() { SetMessageBoxHook(m_previous); }

  std::vector<std::string> texts;
  std::vector<UINT> types;
  std::deque<int> answers;

 private:
  MessageBoxHook m_previous;
};

// Writes the window as it shows into the build tree's review folder.
inline void SaveReview(HWND hWnd, const std::string& name) {
  HBITMAP picture = GrabWindow(hWnd);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(SaveBitmapAsPng(picture, (std::string(QL_REVIEW_DIR) + "/" + name + ".png").c_str()));
  ::DeleteObject(picture);
}

// Takes the power to pass over file permissions out of this thread's effective
// capabilities for the life of the object, so that root too is refused as a user is.
class ScopedNoFileOverride {
 public:
  ScopedNoFileOverride() {
    m_header.version = _LINUX_CAPABILITY_VERSION_3;
    m_header.pid = 0;
    if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
  }
  ScopedNoFileOverride(const ScopedNoFileOverride&) = delete;
  ScopedNoFileOverride& operator=(const ScopedNoFileOverride&) = delete;
  ~ScopedNoFileOverride() {
    if (m_lowered) syscall(SYS_capset, &m_header, m_saved);
  }

 private:
  __user_cap_header_struct m_header{};
  __user_cap_data_struct m_saved[2]{};
  bool m_lowered = false;
};
