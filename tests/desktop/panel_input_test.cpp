// The mouse and the keys on a skinned panel under a window manager (openbox), through the
// X server: a drag of the panel's face moves it, and a move ends with the release of the
// button, however quick the click; a press on a disabled button moves nothing. Return in
// the Mail panel's Message box, a box of several lines, makes a new line there.
#include "desktop_fixture.h"

#include <common/registry_key.h>
#include <common/settings_key.h>

namespace {

using namespace desktop;

std::string At(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

class PanelInputTest : public DesktopTest {
 protected:
  void BeforeLaunch() override {
    ASSERT_NE(m_smtp.Port(), 0u);
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    ASSERT_TRUE(key.SetString("Mail_MailServer", "127.0.0.1"));
    ASSERT_TRUE(key.SetString("Mail_MailTo", "guard@example.org"));
  }

  void OpenMailPanel() {
    ClickMainButton("BTN_Mail");
    ASSERT_TRUE(WaitUntil([&] { return !(m_panelId = WindowId("^Mail Panel$")).empty(); }));
    Settle();
  }
  POINT PanelPoint(POINT inPanel) const {
    const RECT panel = Geometry(m_panelId);
    return POINT{panel.left + inPanel.x, panel.top + inPanel.y};
  }
  POINT ButtonCentre(const char* name) const {
    return Centre(Offset(SkinButton(m_skin, name), TopLeft(Geometry(m_panelId))));
  }
  // The words of the panel's title, on its face.
  POINT TitlePoint() const {
    const RECT title = SkinText(m_skin, "TXT_Title");
    return PanelPoint(POINT{title.left + 30, (title.top + title.bottom) / 2});
  }
  // A point inside the Message box, which lies below its label.
  POINT MessagePoint() const {
    const RECT label = SkinText(m_skin, "TXT_Content");
    return PanelPoint(POINT{label.left + 40, label.bottom + 30});
  }

  // The SMTP server: it takes the test mail and never answers, so the mail waits with the
  // panel's test button disabled.
  HeldLoopbackPort m_smtp{true};
  ScopedEnv m_smtpPortEnv{"QUORBEL_SMTP_PORT", std::to_string(m_smtp.Port()).c_str()};
  std::string m_panelId;
  fs::path m_skin = m_workDir.Path() / "Skins" / "Mail.ini";
};

TEST_F(PanelInputTest, APanelMovesWhileItsFaceIsDraggedAndNotAfterTheReleaseNorForADisabledButton) {
  ASSERT_NO_FATAL_FAILURE(OpenMailPanel());
  // A drag of the title moves the panel by as much, less what the pointer went before the
  // window manager took the move over.
  const POINT before = TopLeft(Geometry(m_panelId));
  const POINT grip = TitlePoint();
  std::string drag = "xdotool mousemove " + At(grip) + " mousedown 1";
  for (int step = 1; step <= 10; ++step)
    drag += " sleep 0.03 mousemove " + At(POINT{grip.x + 4 * step, grip.y + 3 * step});
  ASSERT_EQ(std::system((drag + " sleep 0.1 mouseup 1").c_str()), 0);
  Settle();
  EXPECT_TRUE(WaitUntil([&] {
    const POINT now = TopLeft(Geometry(m_panelId));
    return now.x >= before.x + 28 && now.x <= before.x + 40 && now.y >= before.y + 21 && now.y <= before.y + 30;
  })) << "the drag of the title did not move the panel from "
      << At(before) << " by 40, 30: it is at " << At(TopLeft(Geometry(m_panelId)));

  // The test mail waits for the silent server: its button is disabled.
  Click(ButtonCentre("BTN_TrySend"));
  ASSERT_TRUE(m_smtp.Connected(20000)) << "the test mail did not start";
  const POINT placed = TopLeft(Geometry(m_panelId));
  const struct {
    const char* name;
    POINT at;
  } presses[] = {{"a click on the disabled test button", ButtonCentre("BTN_TrySend")},
                 {"a quick click on the title", TitlePoint()}};
  // Each press, released at once, then a click elsewhere, which a move left running by
  // the first would end, taking the panel along.
  for (int round = 1; round <= 3; ++round)
    for (const auto& press : presses) {
      SCOPED_TRACE(std::string(press.name) + ", round " + std::to_string(round));
      ASSERT_EQ(std::system(("xdotool mousemove " + At(press.at) + " mousedown 1 mouseup 1").c_str()), 0);
      Click(MessagePoint());
      Settle();
      const POINT now = TopLeft(Geometry(m_panelId));
      EXPECT_EQ(now.x, placed.x);
      EXPECT_EQ(now.y, placed.y);
    }
  SaveReview("mail-panel-after-clicks-during-a-test-mail");
  // Cancel closes the panel, and gives the mail up.
  Click(ButtonCentre("BTN_Cancel"));
  EXPECT_TRUE(WaitUntil([&] { return WindowId("^Mail Panel$").empty(); })) << "the panel stayed open";
}

TEST_F(PanelInputTest, ReturnInTheMessageBoxMakesANewLineThere) {
  ASSERT_NO_FATAL_FAILURE(OpenMailPanel());
  Click(MessagePoint());
  ASSERT_EQ(std::system("xdotool key ctrl+a type first"), 0);
  ASSERT_EQ(std::system("xdotool key Return type second"), 0);
  ASSERT_EQ(std::system("xdotool key KP_Enter type third"), 0);
  Settle();
  EXPECT_FALSE(WindowId("^Mail Panel$").empty()) << "Return closed the panel";
  SaveReview("mail-panel-message-of-three-lines");
  Click(ButtonCentre("BTN_Apply"));
  ASSERT_TRUE(WaitUntil([&] { return WindowId("^Mail Panel$").empty(); }));
  // The program saves its settings as it ends.
  m_program.Stop();
  CRegistryKey key;
  char content[REG_VALUE_BUFFER] = {};
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  ASSERT_TRUE(key.QueryString("Mail_MailContent", content));
  EXPECT_STREQ(content, "first\r\nsecond\r\nthird");
}

}  // namespace
