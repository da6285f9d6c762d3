// The viewer on a real X server with a window manager: a connect from the Connect panel to
// a port where nothing listens asks "Failed to connect to server\nTry again?"; the panel's
// Connect pressed again while the question waits opens no second question, whatever the
// answers and their order, and the program goes on with the panel ready to connect again.
#include "viewer_boxes.h"

namespace {

using namespace desktop;

// The question's first line, as the log of modal loops and the screen show it.
constexpr char kQuestion[] = "Failed to connect to server";

class ViewerRetryTest : public ViewerBoxesTest {
 protected:
  // Connect, pressed once to ask the question and again while it waits.
  void ConnectTwice() {
    ClickPanelButton("BTN_Connect");
    ASSERT_TRUE(WaitForQuestion()) << "no question after Connect";
    ClickPanelButton("BTN_Connect");
  }

  // The next question is up, alone, on the screen.
  bool WaitForQuestion() {
    const int before = m_asked;
    const bool up =
        WaitUntil([&] { return CountOpened(kQuestion) > before && ReadBoxes().open == 1 && Boxes().size() == 1; });
    m_asked = CountOpened(kQuestion);
    return up;
  }

  // No question waits, and the program is up with its panel.
  void ExpectSettled() {
    EXPECT_TRUE(WaitUntil([&] { return ReadBoxes().open == 0 && Boxes().empty(); }));
    EXPECT_FALSE(MainWindowId().empty()) << "the program is gone";
    EXPECT_FALSE(WindowId("^Connect Setting Pannel$").empty()) << "the panel is gone";
  }

  int m_asked = 0;
};

TEST_F(ViewerRetryTest, ConnectPressedAgainWhileTheRetryQuestionWaitsOpensNoSecondOne) {
  ASSERT_NO_FATAL_FAILURE(OpenConnectPanel());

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

  EXPECT_EQ(CountOpened(kQuestion), 5);
  EXPECT_EQ(ReadBoxes().deepest, 1) << "a question opened while another waited";
}

}  // namespace
