// CMailPanel: the settings panel of the alarm mail: SMTP server and login, recipients,
// sender, subject, an attachment path and the body text. Besides apply and cancel it
// sends a test mail built from what the panel shows at that moment, and reports the
// outcome in a message box; the main window's settings change only on apply. Neither
// apply nor the test takes a line break in the recipients, the sender or the subject.
//
// The test mail's SMTP dialogue runs on the panel's mail thread: the panel stays live
// meanwhile, its test button disabled, and shows the box once the dialogue has ended.
// Closing the panel abandons a test mail under way.
#pragma once

#include "panel_frame.h"

#include <mail/mail_worker.h>

#include <memory>

class CMailMessage;

constexpr int IDC_MAIL_SERVER = 1015;
constexpr int IDC_MAIL_USER = 1016;
constexpr int IDC_MAIL_PASSWORD = 1017;
constexpr int IDC_MAIL_TO = 1018;
constexpr int IDC_MAIL_FROM = 1019;
constexpr int IDC_MAIL_SUBJECT = 1020;
constexpr int IDC_MAIL_ATTACHMENT = 1022;
constexpr int IDC_MAIL_CONTENT = 1023;

class CMailPanel : public CPanelFrame {
 public:
  explicit CMailPanel(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnSkinButton(CString strName) override;

  void ShowSettings();
  void BrowseAttachment();
  // Null when a file the attachment field names exists but cannot be attached.
  std::unique_ptr<CMailMessage> BuildTestMail() const;
  void SendTestMail();
  // Posted by the mail thread when the test mail has ended: its outcome in a box.
  LRESULT OnTestMailDone(WPARAM wParam, LPARAM lParam);

  CString m_strMailServer;
  CString m_strMailUserName;
  CString m_strMailPassword;
  CString m_strMailTo;
  CString m_strMailFrom;
  CString m_strMailSubject;
  CString m_strMailAttachment;
  CString m_strMailContent;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void ReadEdits();
  // FALSE, after a message box that names the field, when the recipients, the sender or
  // the subject as shown hold a line break.
  BOOL CheckOneLineFields();

  CMailWorker m_MailWorker;
};
