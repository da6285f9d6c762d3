// The viewer on a real X server with a window manager: a connect from the Connect panel to
// a port where nothing listens asks "Failed to connect to server\nTry again?"; the panel's
// Connect pressed again while the question waits opens no second question, whatever the
// answers and their order, and the program goes on with the panel ready to connect again.
#include "desktop_fixture.h"

#include <free_port.h>

namespace {

using namespace desktop;

// The question's first line, as the log of modal loops and the screen show it.
constexpr char kQuestion[] = "Failed to connect to server";

class ViewerRetryTest : public DesktopTest {
 protected:
  void Launch() override { LaunchProgram(nullptr); }

  // The questions opened so far by the log of modal loops, and the most open at once.
  struct Questions {
    int opened = 0;
    int open = 0;
    int deepest = 0;
  };
  Questions ReadQuestions() const {
    Questions questions;
    std::ifstream in(m_modalLog);
    for (std::string line; std::getline(in, line);) {
      if (line == std::string("open ") + kQuestion) {
        questions.opened += 1;
        questions.deepest = std::max(questions.deepest, ++questions.open);
      } else if (line == std::string("end ") + kQuestion) {
        questions.open -= 1;
      }
    }
    return questions;
  }

  // The program's message boxes on the screen: its title, a dialog's type.
  static std::vector<std::string> Boxes() {
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --name '^Quorbel Live$'"));
    std::vector<std::string> boxes;
    for (std::string id; std::getline(ids, id);)
      if (CommandOutput("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG") !=
          std::string::npos)
        boxes.push_back(id);
    return boxes;
  }

  void ClickPanelButton(const char* name) {
    Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Connect.ini", name), TopLeft(m_panel))));
  }

  // Connect, pressed once to ask the question and again while it waits.
  void ConnectTwice() {
    ClickPanelButton("BTN_Connect");
    ASSERT_TRUE(WaitForQuestion()) << "no question after Connect";
    ClickPanelButton("BTN_Connect");
  }

  // The next question is up, alone, on the screen.
  bool WaitForQuestion() {
    const int before = m_asked;
    const bool up = WaitUntil([&] {
      const Questions questions = ReadQuestions();
      return questions.opened > before && questions.open == 1 && Boxes().size() == 1;
    });
    m_asked = ReadQuestions().opened;
    return up;
  }

  // Answers the question up with the keys: Return is its default, Yes, and Escape is No.
  void Answer(bool yes) {
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string box = boxes.front();
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + box).c_str()), 0);
    ASSERT_EQ(std::system(yes ? "xdotool key Return" : "xdotool key Escape"), 0);
    ASSERT_TRUE(WaitUntil([&] { return Boxes() != boxes; })) << "the question did not end";
  }

  // No question waits, and the program is up with its panel.
  void ExpectSettled() {
    EXPECT_TRUE(WaitUntil([&] { return ReadQuestions().open == 0 && Boxes().empty(); }));
    EXPECT_FALSE(MainWindowId().empty()) << "the program is gone";
    EXPECT_FALSE(WindowId("^Connect Setting Pannel$").empty()) << "the panel is gone";
  }

  TempFolder m_logDir{"ql-modal-log"};
  const std::string m_modalLog = (m_logDir.Path() / "modal.log").string();
  ScopedEnv m_modalLogEnv{"QUORBEL_MODAL_LOG", m_modalLog.c_str()};
  // Nothing listens at the server's port.
  ScopedEnv m_portEnv{"QUORBEL_REMOTE_PORT", std::to_string(FreeLoopbackPort()).c_str()};
  RECT m_panel{};
  int m_asked = 0;
};

TEST_F(ViewerRetryTest, ConnectPressedAgainWhileTheRetryQuestionWaitsOpensNoSecondOne) {
  ClickMainButton("BTN_Connect");
  std::string panelId;
  ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Connect Setting Pannel$")).empty(); }));
  m_panel = Geometry(panelId);
  // The server's address goes into the field that has the keys as the panel opens.
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + panelId + " type 127.0.0.1").c_str()), 0);

  // Yes first: the connect is tried again and asks again; then No.
  ASSERT_NO_FATAL_FAILURE(ConnectTwice());
  SaveReview("viewer-retry-question");
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  ASSERT_TRUE(WaitForQuestion()) << "Yes did not try again";
  ClickPanelButton("BTN_Connect");
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  ExpectSettled();

  // No first, then a new connect answered Yes and then No.
  ASSERT_NO_FATAL_FAILURE(ConnectTwice());
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  ExpectSettled();
  ASSERT_NO_FATAL_FAILURE(ConnectTwice());
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  ASSERT_TRUE(WaitForQuestion()) << "Yes did not try again";
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  ExpectSettled();

  const Questions questions = ReadQuestions();
  EXPECT_EQ(questions.opened, 5);
  EXPECT_EQ(questions.deepest, 1) << "a question opened while another waited";
}

}  // namespace
