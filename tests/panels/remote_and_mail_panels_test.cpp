// The Mail, Device and Connect panels: values in and out, the test mail against a real
// SMTP server, camera and size changes on synthetic cameras, and the Connect panel
// driving a real connection to a second program running as a server.
#include "panel_support.h"

#include "main_window_support.h"
#include "server_process.h"

#include <capture_graph.h>
#include <remote/remote_protocol.h>
#include <free_port.h>
#include <hanging_resolver.h>
#include <common/registry_key.h>
#include <common/settings_key.h>
#include <qlafx/common_controls.h>
#include <scripted_server.h>
#include <smtp_peer.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A timer of the tests' own.
constexpr UINT_PTR IDT_TEST_TICK = 4242;

// The main window with the zone clearing and the ticks of the tests' timer recorded.
class CPanelTestDlg : public CMonitorDlg {
 public:
  int clears = 0;
  int ticks = 0;
  void ClearZones() override { ++clears; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER && wParam == IDT_TEST_TICK) ++ticks;
    return CMonitorDlg::WindowProc(message, wParam, lParam);
  }
};

// A pick in a drop-down list, as the user makes it: the selection, then the notice.
void Pick(CWnd& panel, int nId, int nIndex) {
  HWND list = ::GetDlgItem(panel, nId);
  ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
  panel.SendMessage(WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

std::vector<std::string> ListItems(HWND dialog, int nId) {
  HWND list = ::GetDlgItem(dialog, nId);
  std::vector<std::string> items;
  const int count = static_cast<int>(::SendMessage(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[256] = "";
    ::SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

int Selected(HWND dialog, int nId) {
  return static_cast<int>(::SendMessage(::GetDlgItem(dialog, nId), CB_GETCURSEL, 0, 0));
}

class MailPanelTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    UseCameras(kStillCamera);
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    m_dlg.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    m_dlg.m_strMailServer = "127.0.0.1";
    m_dlg.m_strMailUserName = "alarm";
    m_dlg.m_strMailPassword = "s3cret pass";
    m_dlg.m_strMailTo = "guard@example.com";
    m_dlg.m_strMailFrom = "Desk <cam@example.com>";
    m_dlg.m_strMailSubject = "Alarm";
    m_dlg.m_strMailContent = "First line\r\nSecond line";
  }
  void TearDown() override {
    if (m_dlg.m_hWnd) m_dlg.Shutdown();
    MainWindowFixture::TearDown();
  }

  CPanelTestDlg m_dlg;
};

TEST_F(MailPanelTest, ShowsTheMailSettingsAndHandsThemBackOnApplyOnly) {
  for (const bool apply : {false, true}) {
    SCOPED_TRACE(apply ? "applied" : "cancelled");
    ClickSkinButton(m_dlg, "BTN_Mail");
    ASSERT_NE(m_dlg.m_pMailPanel, nullptr);
    CMailPanel& panel = *m_dlg.m_pMailPanel;
    EXPECT_EQ(WindowText(panel), "Mail Panel");
    EXPECT_FALSE(m_dlg.IsWindowEnabled());
    EXPECT_EQ(ControlText(panel, IDC_MAIL_SERVER), "127.0.0.1");
    EXPECT_EQ(ControlText(panel, IDC_MAIL_USER), "alarm");
    EXPECT_EQ(ControlText(panel, IDC_MAIL_PASSWORD), "s3cret pass");
    // The password box shows no password.
    EXPECT_TRUE(::GetWindowLong(::GetDlgItem(panel, IDC_MAIL_PASSWORD), GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(ControlText(panel, IDC_MAIL_FROM), "Desk <cam@example.com>");
    EXPECT_EQ(ControlText(panel, IDC_MAIL_CONTENT), "First line\r\nSecond line");
    if (apply) SaveReview(panel, "Mail");
    ReplaceText(::GetDlgItem(panel, IDC_MAIL_SUBJECT), " Front door ");
    ::SetDlgItemText(panel, IDC_MAIL_CONTENT, "One\r\nTwo\r\n");
    ClickSkinButton(panel, apply ? "BTN_Apply" : "BTN_Cancel");
    PumpWaitingMessages();
    EXPECT_EQ(m_dlg.m_pMailPanel, nullptr);
    EXPECT_TRUE(m_dlg.IsWindowEnabled());
    // Exactly as typed, line ends and all.
    EXPECT_EQ(m_dlg.m_strMailSubject.str(), apply ? " Front door " : "Alarm");
    EXPECT_EQ(m_dlg.m_strMailContent.str(), apply ? "One\r\nTwo\r\n" : "First line\r\nSecond line");
  }
  m_dlg.Shutdown();
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  char subject[260] = "", content[260] = "";
  EXPECT_TRUE(key.QueryString("Mail_MailSubject", subject));
  EXPECT_TRUE(key.QueryString("Mail_MailContent", content));
  key.Close();
  EXPECT_STREQ(subject, " Front door ");
  EXPECT_STREQ(content, "One\r\nTwo\r\n");
}

TEST_F(MailPanelTest, TheTestMailReportsSuccessAWrongPasswordAndAnUnknownServer) {
  SmtpPeer peer(R"({"authMethods":["LOGIN","PLAIN","CRAM-MD5"],"users":{"alarm":"s3cret pass"}})");
  ASSERT_TRUE(peer.Running()) << peer.Error();
  ScopedEnv port("QUORBEL_SMTP_PORT", std::to_string(peer.Port()).c_str());
  // A file whose name holds ';' is one attachment.
  const fs::path attachment = m_workDir.Path() / "front;door.txt";
  std::ofstream(attachment) << "snapshot";
  ClickSkinButton(m_dlg, "BTN_Mail");
  ASSERT_NE(m_dlg.m_pMailPanel, nullptr);
  CMailPanel& panel = *m_dlg.m_pMailPanel;
  ::SetDlgItemText(panel, IDC_MAIL_ATTACHMENT, attachment.c_str());

  struct Case {
    const char* name;
    const char* server;
    const char* password;
    const char* from;
    const char* message;  // its beginning
  };
  const Case cases[] = {
      {"success", "127.0.0.1", "s3cret pass", "cam@example.com", "SUCCESS"},
      // A sender with a name goes out with its bare address in the envelope.
      {"sender with a name", "127.0.0.1", "s3cret pass", "Desk <cam@example.com>", "SUCCESS"},
      // The connection worked: the login failed, in the server's words.
      {"wrong password", "127.0.0.1", "wrong", "cam@example.com",
       "Couldn't log in to server!\nResponse:AUTH LOGIN: the server answered \"535 "},
      {"unknown server", "no-such-host.invalid", "s3cret pass", "cam@example.com",
       "Couldn't connect to server!, Error:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_messages.clear();
    ::SetDlgItemText(panel, IDC_MAIL_SERVER, c.server);
    ::SetDlgItemText(panel, IDC_MAIL_PASSWORD, c.password);
    ::SetDlgItemText(panel, IDC_MAIL_FROM, c.from);
    ClickSkinButton(panel, "BTN_TrySend");
    // Under way until its end has been handled.
    EXPECT_FALSE(::IsWindowEnabled(SkinButton(panel, "BTN_TrySend")));
    ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }, 20s));
    PumpWaitingMessages();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].rfind(c.message, 0), 0u) << m_messages[0];
    EXPECT_TRUE(::IsWindowEnabled(SkinButton(panel, "BTN_TrySend")));
    if (std::string(c.message) != "SUCCESS") continue;
    const auto mail = peer.WaitFor("mail", 10000);
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->Get("subject"), "Alarm");
    EXPECT_EQ(mail->Get("from"), "cam@example.com");
    EXPECT_EQ(mail->All("attname"), std::vector<std::string>{"front;door.txt"});
  }
  // The test leaves the main window's settings alone.
  EXPECT_EQ(m_dlg.m_strMailServer.str(), "127.0.0.1");
  EXPECT_EQ(m_dlg.m_strMailPassword.str(), "s3cret pass");
  ClickSkinButton(panel, "BTN_Cancel");
  PumpWaitingMessages();
}

// A server that takes the connection and says nothing holds the test mail: the panel and
// the window go on meanwhile, the test button is disabled and a second test cannot start;
// the box comes once the dialogue has ended. Closing the panel gives a held test up at once.
TEST_F(MailPanelTest, ASilentServerHoldsTheTestMailButNeitherThePanelNorTheWindow) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled while held" : "held until the server went");
    auto silent = std::make_unique<ScriptedServer>(std::vector<ScriptedServer::Script>{ScriptedServer::Silent(20000)});
    ScopedEnv port("QUORBEL_SMTP_PORT", std::to_string(silent->Port()).c_str());
    ClickSkinButton(m_dlg, "BTN_Mail");
    ASSERT_NE(m_dlg.m_pMailPanel, nullptr);
    CMailPanel& panel = *m_dlg.m_pMailPanel;
    m_messages.clear();
    ClickSkinButton(panel, "BTN_TrySend");
    ASSERT_TRUE(PumpUntil([&] { return silent->Taken() == 1; }));
    // The panel's loop goes on: what is typed shows, and a timer of the window ticks.
    ReplaceText(::GetDlgItem(panel, IDC_MAIL_SUBJECT), "typed meanwhile");
    EXPECT_EQ(ControlText(panel, IDC_MAIL_SUBJECT), "typed meanwhile");
    m_dlg.ticks = 0;
    m_dlg.SetTimer(IDT_TEST_TICK, 50, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.ticks >= 5; }, 3s));
    m_dlg.KillTimer(IDT_TEST_TICK);
    EXPECT_FALSE(::IsWindowEnabled(SkinButton(panel, "BTN_TrySend")));
    ClickSkinButton(panel, "BTN_TrySend");
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(silent->Taken(), 1);
    EXPECT_TRUE(m_messages.empty());

    if (cancel) {
      const auto cancelled = std::chrono::steady_clock::now();
      ClickSkinButton(panel, "BTN_Cancel");
      ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_pMailPanel == nullptr; }));
      EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
      PumpUntil([] { return false; }, 200ms);
      EXPECT_TRUE(m_messages.empty());
      continue;
    }
    // The server goes without a greeting: its connection ends, and no other login is tried.
    silent.reset();
    ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
    EXPECT_EQ(m_messages, std::vector<std::string>{"Couldn't connect to server!, Error:10054"});
    EXPECT_TRUE(::IsWindowEnabled(SkinButton(panel, "BTN_TrySend")));
    ClickSkinButton(panel, "BTN_Cancel");
    PumpWaitingMessages();
  }
}

// Closing the panel while the test mail's server name is looked up and the resolver
// hangs: the panel goes at once, and the lookup's late answer brings no box.
TEST_F(MailPanelTest, ClosingThePanelDuringAHungLookupReturnsAtOnce) {
  HangingResolver resolver;
  ClickSkinButton(m_dlg, "BTN_Mail");
  ASSERT_NE(m_dlg.m_pMailPanel, nullptr);
  CMailPanel& panel = *m_dlg.m_pMailPanel;
  ::SetDlgItemText(panel, IDC_MAIL_SERVER, "mail.example");
  m_messages.clear();
  ClickSkinButton(panel, "BTN_TrySend");
  ASSERT_TRUE(resolver.WaitForLookups(1));
  PumpUntil([] { return false; }, 200ms);
  const auto cancelled = std::chrono::steady_clock::now();
  ClickSkinButton(panel, "BTN_Cancel");
  ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_pMailPanel == nullptr; }));
  const auto took = std::chrono::steady_clock::now() - cancelled;
  std::cout << "[ closed ] the panel during a hung lookup: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  EXPECT_LT(took, 1s);
  resolver.Release();
  EXPECT_TRUE(resolver.WaitForAnswers());
  PumpUntil([] { return false; }, 200ms);
  EXPECT_TRUE(m_messages.empty());
}

// A line break in the recipients, the sender or the subject would let the text speak to
// the mail server: neither apply nor the test mail takes it, and the message names the
// field, whether the text was typed or came from the settings.
TEST_F(MailPanelTest, ALineBreakInAnAddressOrTheSubjectIsRefusedWithAMessage) {
  struct Case {
    int nId;
    CString CMonitorDlg::*pSetting;
    const char* field;
    const char* text;
  };
  const Case cases[] = {
      {IDC_MAIL_TO, &CMonitorDlg::m_strMailTo, "To", "guard@example.com\r\nRCPT TO:<eve@example.com>"},
      {IDC_MAIL_FROM, &CMonitorDlg::m_strMailFrom, "From", "cam@example.com\nRSET"},
      {IDC_MAIL_SUBJECT, &CMonitorDlg::m_strMailSubject, "Subject", "Alarm\r"},
  };
  for (const Case& c : cases) {
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(std::string(c.field) + (stored ? " from the settings" : " typed"));
      const CString strGood = m_dlg.*c.pSetting;
      if (stored) m_dlg.*c.pSetting = c.text;
      ClickSkinButton(m_dlg, "BTN_Mail");
      ASSERT_NE(m_dlg.m_pMailPanel, nullptr);
      CMailPanel& panel = *m_dlg.m_pMailPanel;
      // A send that was tried would report that it could not connect.
      ::SetDlgItemText(panel, IDC_MAIL_SERVER, "no-such-host.invalid");
      if (!stored) ::SetDlgItemText(panel, c.nId, c.text);
      const std::string expected = std::string("The ") + c.field + " field holds a line break.";
      m_messages.clear();
      ClickSkinButton(panel, "BTN_TrySend");
      ClickSkinButton(panel, "BTN_Apply");
      PumpWaitingMessages();
      ASSERT_EQ(m_messages.size(), 2u);
      for (const std::string& message : m_messages) EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
      // Not applied: the panel stays, and so does the main window's setting.
      ASSERT_NE(m_dlg.m_pMailPanel, nullptr);
      EXPECT_EQ((m_dlg.*c.pSetting).str(), stored ? c.text : strGood.str());
      ClickSkinButton(*m_dlg.m_pMailPanel, "BTN_Cancel");
      PumpWaitingMessages();
      ASSERT_EQ(m_dlg.m_pMailPanel, nullptr);
      m_dlg.*c.pSetting = strGood;
    }
  }
}

// An attachment that exists but cannot be read fails the test mail, as a failed send
// does, and no server is asked; a FIFO is never opened, so the window never waits for a
// writer. (As root, file modes stop nothing: a folder and a FIFO are what cannot be read.)
TEST_F(MailPanelTest, AnAttachmentThatCannotBeReadFailsTheTestMailAtOnce) {
  SmtpPeer peer(R"({"authMethods":["LOGIN","PLAIN","CRAM-MD5"],"users":{"alarm":"s3cret pass"}})");
  ASSERT_TRUE(peer.Running()) << peer.Error();
  ScopedEnv port("QUORBEL_SMTP_PORT", std::to_string(peer.Port()).c_str());
  const fs::path folder = m_workDir.Path() / "a folder.jpg";
  fs::create_directory(folder);
  const fs::path fifo = m_workDir.Path() / "a fifo.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& attachment : {folder, fifo}) {
    SCOPED_TRACE(attachment.filename().string());
    // Should the FIFO be opened after all, a writer comes after a while and lets the
    // window go on, so that the test ends.
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(10ms);
      if (done) return;
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    });
    ClickSkinButton(m_dlg, "BTN_Mail");
    ASSERT_NE(m_dlg.m_pMailPanel, nullptr);
    CMailPanel& panel = *m_dlg.m_pMailPanel;
    // This server would take the mail without its attachment.
    ::SetDlgItemText(panel, IDC_MAIL_FROM, "cam@example.com");
    ::SetDlgItemText(panel, IDC_MAIL_ATTACHMENT, attachment.c_str());
    m_messages.clear();
    const auto clicked = std::chrono::steady_clock::now();
    ClickSkinButton(panel, "BTN_TrySend");
    const bool answered = PumpUntil([&] { return !m_messages.empty(); }, 20s);
    const auto took = std::chrono::steady_clock::now() - clicked;
    done = true;
    writer.join();
    ASSERT_TRUE(answered);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(m_messages, std::vector<std::string>{"Couldn't send message!\nResponse:"});
    EXPECT_TRUE(::IsWindowEnabled(SkinButton(panel, "BTN_TrySend")));
    ClickSkinButton(panel, "BTN_Cancel");
    PumpWaitingMessages();
  }
  EXPECT_FALSE(peer.WaitFor("mail", 200));
}

class DevicePanelTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    UseCameras("Desk Camera:noise=0,speed=0,size=1,background=406080;Card:inputs=composite+svideo");
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    m_dlg.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    ASSERT_NE(m_dlg.GetCaptureGraph(), nullptr);
  }
  void TearDown() override {
    g_bRemoteStreaming = FALSE;
    if (m_dlg.m_hWnd) m_dlg.Shutdown();
    MainWindowFixture::TearDown();
  }

  CDevicePanel& Open() {
    ClickSkinButton(m_dlg, "BTN_Device");
    EXPECT_NE(m_dlg.m_pDevicePanel, nullptr);
    return *m_dlg.m_pDevicePanel;
  }

  CPanelTestDlg m_dlg;
};

TEST_F(DevicePanelTest, PicksCameraAndSizeAtOnceAndRebuildsTheGraph) {
  CDevicePanel& panel = Open();
  CCaptureGraph& graph = *m_dlg.GetCaptureGraph();
  EXPECT_EQ(WindowText(panel), "Device Panel");
  EXPECT_EQ(ListItems(panel, IDC_DEVICE_CAMERA), (std::vector<std::string>{"Desk Camera", "Card"}));
  EXPECT_EQ(Selected(panel, IDC_DEVICE_CAMERA), 0);
  EXPECT_EQ(ListItems(panel, IDC_DEVICE_INPUT), std::vector<std::string>{"None"});
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, IDC_DEVICE_INPUT)));
  EXPECT_EQ(ListItems(panel, IDC_DEVICE_SIZE),
            (std::vector<std::string>{"640 * 480", "320 * 240", "352 * 288", "176 * 144"}));
  SaveReview(panel, "Device");

  // The camera in use again changes nothing.
  Pick(panel, IDC_DEVICE_CAMERA, 0);
  EXPECT_EQ(m_dlg.clears, 0);

  Pick(panel, IDC_DEVICE_CAMERA, 1);
  EXPECT_EQ(m_dlg.GetCurrentDevice().str(), "Card");
  EXPECT_EQ(graph.GetDeviceName().str(), "Card");
  EXPECT_EQ(m_dlg.clears, 1);
  EXPECT_EQ(m_dlg.GetVideoSource(), 0);
  EXPECT_EQ(ListItems(panel, IDC_DEVICE_INPUT).size(), 2u);
  EXPECT_EQ(Selected(panel, IDC_DEVICE_INPUT), 0);
  // The new camera's inputs can be picked.
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, IDC_DEVICE_INPUT)));

  Pick(panel, IDC_DEVICE_SIZE, 1);
  EXPECT_EQ(graph.GetCaptureWidth(), 320);
  EXPECT_EQ(graph.GetCaptureHeight(), 240);
  EXPECT_EQ(m_dlg.clears, 2);
  // The same size again still clears the zones.
  Pick(panel, IDC_DEVICE_SIZE, 1);
  EXPECT_EQ(m_dlg.clears, 3);

  // Apply and cancel only close: the changes stay.
  ClickSkinButton(panel, "BTN_Cancel");
  PumpWaitingMessages();
  EXPECT_EQ(m_dlg.m_pDevicePanel, nullptr);
  EXPECT_TRUE(m_dlg.IsWindowEnabled());
  EXPECT_EQ(m_dlg.GetCurrentDevice().str(), "Card");
  EXPECT_EQ(graph.GetCaptureWidth(), 320);
}

// The card's input 1 shows the background with its colours turned once: red to green,
// green to blue, blue to red.
constexpr COLORREF kCardInputColours[] = {RGB(0x40, 0x60, 0x80), RGB(0x80, 0x40, 0x60)};

TEST_F(DevicePanelTest, APickedInputReachesThePictureTheSettingsAndEveryLaterBuild) {
  CCaptureGraph& graph = *m_dlg.GetCaptureGraph();
  CPreviewWnd& preview = *m_dlg.GetPreviewWnd();
  auto shows = [&](int input) {
    return PumpUntil([&] { return Near(WindowPixel(preview, 320, 400), kCardInputColours[input], 12); });
  };
  CDevicePanel* panel = &Open();
  Pick(*panel, IDC_DEVICE_CAMERA, 1);
  ASSERT_TRUE(shows(0));

  Pick(*panel, IDC_DEVICE_INPUT, 1);
  EXPECT_TRUE(shows(1)) << "the picked input is not in the picture";
  EXPECT_EQ(m_dlg.GetVideoSource(), 1);
  EXPECT_EQ(Selected(*panel, IDC_DEVICE_INPUT), 1);

  // A size change rebuilds the graph on the same input.
  Pick(*panel, IDC_DEVICE_SIZE, 1);
  ASSERT_EQ(graph.GetCaptureWidth(), 320);
  EXPECT_TRUE(shows(1)) << "the size change went back to another input";
  EXPECT_EQ(Selected(*panel, IDC_DEVICE_INPUT), 1);

  // The panel opened again names the input in use.
  ClickSkinButton(*panel, "BTN_Apply");
  PumpWaitingMessages();
  panel = &Open();
  EXPECT_EQ(Selected(*panel, IDC_DEVICE_INPUT), 1);
  ClickSkinButton(*panel, "BTN_Cancel");
  PumpWaitingMessages();

  // The settings saved at the close hold it, for the next start to route.
  m_dlg.SaveSettings();
  CRegistryKey key;
  DWORD stored = 0;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  EXPECT_TRUE(key.QueryDWORD("VideoSource", &stored));
  EXPECT_EQ(stored, 1u);
}

// A viewer played by the test over loopback: it logs in for 176 x 144 and starts.
class LoopbackViewer {
 public:
  explicit LoopbackViewer(UINT port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_bConnected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~LoopbackViewer() { Close(); }
  LoopbackViewer(const LoopbackViewer&) = delete;
  LoopbackViewer& operator=(const LoopbackViewer&) = delete;

  bool Connected() const { return m_bConnected; }
  bool Send(const std::string& bytes) {
    return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
  bool m_bConnected = false;
};

std::string RemoteControl(BYTE command) { return std::string{char(REMOTE_CONTROL), char(command)}; }

// While a viewer is served its login's size holds: the camera and size lists are off, and
// show the size in force; they come back when the viewer has gone.
TEST_F(DevicePanelTest, TheCameraAndSizeListsAreOffWhileAViewerIsServed) {
  CCaptureGraph& graph = *m_dlg.GetCaptureGraph();
  CString address;
  UINT port = 0;
  ASSERT_TRUE(m_dlg.m_pListenSocket && m_dlg.m_pListenSocket->GetSockName(address, port));
  m_dlg.m_strRemoteUsername = "guard";
  m_dlg.m_strRemotePassword = "s3cret";
  CDevicePanel& panel = Open();
  auto listsOn = [&] {
    return std::vector<bool>{::IsWindowEnabled(::GetDlgItem(panel, IDC_DEVICE_CAMERA)) != 0,
                             ::IsWindowEnabled(::GetDlgItem(panel, IDC_DEVICE_SIZE)) != 0};
  };
  EXPECT_EQ(listsOn(), (std::vector<bool>{true, true}));
  EXPECT_EQ(Selected(panel, IDC_DEVICE_SIZE), 0);

  {
    LoopbackViewer viewer(port);
    ASSERT_TRUE(viewer.Connected());
    const std::string user = "guard", password = "s3cret";
    ASSERT_TRUE(viewer.Send(RemoteControl(REMOTE_CMD_LOGIN) + char(user.size()) + user + char(password.size()) +
                            password + char(STREAM_QCIF)));
    ASSERT_TRUE(PumpUntil([&] { return graph.GetCaptureWidth() == 176; }));
    ASSERT_TRUE(viewer.Send(RemoteControl(REMOTE_CMD_START)));
    ASSERT_TRUE(PumpUntil([] { return g_bRemoteStreaming.load() != FALSE; }));

    EXPECT_EQ(listsOn(), (std::vector<bool>{false, false}));
    EXPECT_EQ(Selected(panel, IDC_DEVICE_SIZE), 3) << "the list does not show the viewer's size";
    Pick(panel, IDC_DEVICE_SIZE, 0);
    Pick(panel, IDC_DEVICE_CAMERA, 1);
    EXPECT_EQ(graph.GetCaptureWidth(), 176);
    EXPECT_EQ(m_dlg.GetCurrentDevice().str(), "Desk Camera");
  }
  ASSERT_TRUE(PumpUntil([] { return g_bRemoteStreaming.load() == FALSE; }));
  EXPECT_EQ(listsOn(), (std::vector<bool>{true, true}));
  // The login's size stays after the viewer.
  EXPECT_EQ(Selected(panel, IDC_DEVICE_SIZE), 3);
  ClickSkinButton(panel, "BTN_Cancel");
  PumpWaitingMessages();
}

TEST_F(DevicePanelTest, RefusesChangesWhileAViewerIsServedOrAClipRecorded) {
  CCaptureGraph& graph = *m_dlg.GetCaptureGraph();
  const int width = graph.GetCaptureWidth();
  for (const bool viewer : {true, false}) {
    SCOPED_TRACE(viewer ? "viewer" : "clip");
    g_bRemoteStreaming = viewer;
    m_dlg.m_bRecording = !viewer;
    CDevicePanel& panel = Open();
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, IDC_DEVICE_CAMERA)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, IDC_DEVICE_SIZE)));
    Pick(panel, IDC_DEVICE_CAMERA, 1);
    Pick(panel, IDC_DEVICE_SIZE, 3);
    EXPECT_EQ(m_dlg.GetCurrentDevice().str(), "Desk Camera");
    EXPECT_EQ(graph.GetDeviceName().str(), "Desk Camera");
    EXPECT_EQ(graph.GetCaptureWidth(), width);
    EXPECT_EQ(m_dlg.clears, 0);
    ClickSkinButton(panel, "BTN_Apply");
    PumpWaitingMessages();
  }
  g_bRemoteStreaming = FALSE;
  m_dlg.m_bRecording = FALSE;
}

TEST_F(DevicePanelTest, WithoutACaptureGraphTheListsShowNone) {
  m_dlg.m_pCaptureGraph.reset();
  CDevicePanel& panel = Open();
  for (const int id : {IDC_DEVICE_CAMERA, IDC_DEVICE_INPUT, IDC_DEVICE_SIZE}) {
    EXPECT_EQ(ListItems(panel, id), std::vector<std::string>{"None"});
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, id)));
  }
  Pick(panel, IDC_DEVICE_SIZE, 0);
  EXPECT_EQ(m_dlg.clears, 0);
  ClickSkinButton(panel, "BTN_Cancel");
  PumpWaitingMessages();
  EXPECT_TRUE(m_dlg.IsWindowEnabled());
}

// Which of server, user, password, size, connect and disconnect are enabled.
std::vector<bool> ConnectRow(CConnectPanel& panel) {
  std::vector<bool> row;
  for (const int id : {IDC_REMOTE_SERVER, IDC_REMOTE_USER, IDC_REMOTE_PASSWORD, IDC_REMOTE_SIZE})
    row.push_back(::IsWindowEnabled(::GetDlgItem(panel, id)) != 0);
  for (const char* name : {"BTN_Connect", "BTN_Disconnect"})
    row.push_back(::IsWindowEnabled(SkinButton(panel, name)) != 0);
  return row;
}

TEST_F(MailPanelTest, TheServersConnectPanelEditsTheViewersLogin) {
  m_dlg.m_strRemoteUsername = "guard";
  ClickSkinButton(m_dlg, "BTN_Connect");
  ASSERT_NE(m_dlg.m_pConnectPanel, nullptr);
  CConnectPanel& panel = *m_dlg.m_pConnectPanel;
  EXPECT_EQ(WindowText(panel), "Connect Setting Pannel");
  EXPECT_EQ(ControlText(panel, IDC_REMOTE_USER), "guard");
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{false, true, true, false, false, false}));
  // A viewer being served: only the disconnect button.
  m_dlg.m_nRemoteState = REMOTE_CONNECTED;
  m_dlg.UpdateConnectPanel();
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{false, false, false, false, false, true}));
  // The viewer's rows, and a state the table does not know, which changes nothing.
  panel.UpdateControls(FALSE, REMOTE_CONNECTING);
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{false, false, false, false, false, false}));
  panel.UpdateControls(FALSE, 7);
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{false, false, false, false, false, false}));
  panel.UpdateControls(FALSE, REMOTE_IDLE);
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{true, true, true, true, true, false}));
  m_dlg.m_nRemoteState = REMOTE_IDLE;
  m_dlg.UpdateConnectPanel();
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{false, true, true, false, false, false}));
  ReplaceText(::GetDlgItem(panel, IDC_REMOTE_USER), "night");
  ReplaceText(::GetDlgItem(panel, IDC_REMOTE_PASSWORD), "owl");
  ClickSkinButton(panel, "BTN_Apply");
  PumpWaitingMessages();
  EXPECT_EQ(m_dlg.m_pConnectPanel, nullptr);
  EXPECT_EQ(m_dlg.m_strRemoteUsername.str(), "night");
  EXPECT_EQ(m_dlg.m_strRemotePassword.str(), "owl");
}

// The viewer's Connect panel against a second program running as a server.
class ConnectPanelPairTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartServerProgram(m_workDir.Path(), "guard", "s3cret", &m_server));
    ASSERT_GT(m_server, 0);
    UseCameras(nullptr);
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    m_dlg.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    ASSERT_FALSE(m_dlg.m_bServerMode);
    ASSERT_TRUE(m_dlg.SetStreamSize(352));
  }
  void TearDown() override {
    m_dlg.DestroyWindow();
    StopServerProgram(m_server);
    MainWindowFixture::TearDown();
  }

  // The middle of the picture area, as the window shows.
  COLORREF ViewCentre() {
    const HBITMAP grab = GrabWindow(m_dlg);
    HDC dc = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, grab);
    const COLORREF colour = ::GetPixel(dc, 17 + 426 / 2, 38 + 320 / 2);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(grab);
    return colour;
  }

  CMonitorDlg m_dlg;
  ScopedEnv m_port{"QUORBEL_REMOTE_PORT", std::to_string(FreeLoopbackPort()).c_str()};
  TempFolder m_logDir{"ql-companion-log"};
  ScopedEnv m_log{"PLIMSETT_LOG", (m_logDir.Path() / "plimsett.log").c_str()};
  pid_t m_server = -1;
};

TEST_F(ConnectPanelPairTest, ConnectsWithTheTypedLoginShowsThePictureAndDisconnects) {
  // The server may still be starting: the retry question is answered no, and the
  // connect button pressed again.
  MessageBoxHook previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
    m_messages.push_back(request.text);
    return IDNO;
  });
  ClickSkinButton(m_dlg, "BTN_Connect");
  ASSERT_NE(m_dlg.m_pConnectPanel, nullptr);
  CConnectPanel& panel = *m_dlg.m_pConnectPanel;
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{true, true, true, true, true, false}));
  SaveReview(panel, "Connect");
  Pick(panel, IDC_REMOTE_SIZE, 1);
  EXPECT_EQ(g_StreamSize.GetWidth(), 176);
  Pick(panel, IDC_REMOTE_SIZE, 0);
  EXPECT_EQ(g_StreamSize.GetWidth(), 352);
  // Typed, not applied.
  ReplaceText(::GetDlgItem(panel, IDC_REMOTE_SERVER), "127.0.0.1");
  ReplaceText(::GetDlgItem(panel, IDC_REMOTE_USER), "guard");
  ReplaceText(::GetDlgItem(panel, IDC_REMOTE_PASSWORD), "s3cret");
  const bool connected = PumpUntil(
      [&] {
        if (m_dlg.GetRemoteState() == REMOTE_CONNECTED) return true;
        if (!m_dlg.m_pClientSocket && ::IsWindowEnabled(SkinButton(panel, "BTN_Connect"))) {
          ClickSkinButton(panel, "BTN_Connect");
          PumpWaitingMessages();
        }
        return false;
      },
      30000ms);
  ASSERT_TRUE(connected);
  EXPECT_EQ(m_dlg.m_strRemoteServer.str(), "127.0.0.1");
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{false, false, false, false, false, true}));
  // The server's picture in the view.
  EXPECT_TRUE(PumpUntil([&] { return Near(ViewCentre(), kStillBackground, 16); }, 20000ms));

  ClickSkinButton(panel, "BTN_Disconnect");
  PumpUntil([&] { return m_dlg.GetRemoteState() == REMOTE_IDLE; });
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
  EXPECT_EQ(ConnectRow(panel), (std::vector<bool>{true, true, true, true, true, false}));
  // The connect kept the typed values even though the panel is cancelled.
  ClickSkinButton(panel, "BTN_Cancel");
  PumpWaitingMessages();
  EXPECT_EQ(m_dlg.m_pConnectPanel, nullptr);
  EXPECT_EQ(m_dlg.m_strRemoteUsername.str(), "guard");
  SetMessageBoxHook(previous);
}

}  // namespace
