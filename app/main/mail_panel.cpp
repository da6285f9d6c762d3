// The Mail panel and its test mail.
#include "mail_panel.h"
#include "smtp_port.h"

#include <mail/mail_address.h>
#include <mail/mail_message.h>
#include <qlafx/cfiledialog.h>
#include <qlafx/common_controls.h>
#include <qlafx/message_box.h>

#include <sys/stat.h>

#include <vector>

namespace {

struct MailEdit {
  int nId;
  CString CMailPanel::*pMember;
};

// The edits in the order they are filled.
constexpr MailEdit kEdits[] = {
    {IDC_MAIL_SERVER, &CMailPanel::m_strMailServer},
    {IDC_MAIL_USER, &CMailPanel::m_strMailUserName},
    {IDC_MAIL_PASSWORD, &CMailPanel::m_strMailPassword},
    {IDC_MAIL_TO, &CMailPanel::m_strMailTo},
    {IDC_MAIL_FROM, &CMailPanel::m_strMailFrom},
    {IDC_MAIL_SUBJECT, &CMailPanel::m_strMailSubject},
    {IDC_MAIL_ATTACHMENT, &CMailPanel::m_strMailAttachment},
    {IDC_MAIL_CONTENT, &CMailPanel::m_strMailContent},
};

// The fields that go on a command or header line, by the names the panel shows.
struct OneLineField {
  int nId;
  const char* pszName;
};

constexpr OneLineField kOneLineFields[] = {
    {IDC_MAIL_TO, "To"},
    {IDC_MAIL_FROM, "From"},
    {IDC_MAIL_SUBJECT, "Subject"},
};

constexpr char kCaption[] = "Quorbel Live";

constexpr UINT WM_TEST_MAIL_DONE = WM_APP + 1;

// Something of this name exists (its status can be read), whatever it is.
BOOL Exists(const CString& strPath) {
  struct stat info;
  return stat(strPath, &info) == 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMailPanel, CPanelFrame)
ON_MESSAGE(WM_TEST_MAIL_DONE, OnTestMailDone)
END_MESSAGE_MAP()

CMailPanel::CMailPanel(CWnd*) : CPanelFrame(IDD_MAIL_PANEL, "Mail Panel", "Skins\\Mail.ini", 365, 606, PANEL_MAIL) {
  constexpr DWORD kField = ES_AUTOHSCROLL | WS_TABSTOP;
  RegisterPanelTemplate(
      IDD_MAIL_PANEL, 10,
      {{WC_EDIT, "", IDC_MAIL_SERVER, 78, 50, 81, 10, kField, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_MAIL_USER, 78, 70, 81, 10, kField, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_MAIL_PASSWORD, 78, 90, 81, 10, kField | ES_PASSWORD, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_MAIL_TO, 78, 109, 81, 10, kField, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_MAIL_FROM, 78, 128, 81, 10, kField, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_MAIL_SUBJECT, 78, 148, 81, 10, kField, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_MAIL_ATTACHMENT, 78, 167, 64, 10, ES_AUTOHSCROLL | ES_READONLY, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_MAIL_CONTENT, 19, 213, 143, 53, ES_MULTILINE | WS_BORDER | WS_TABSTOP}});
}

BOOL CMailPanel::OnInitDialog() {
  CPanelFrame::OnInitDialog();
  ShowSettings();
  return TRUE;
}

void CMailPanel::ShowSettings() {
  for (const MailEdit& edit : kEdits) SetDlgItemText(edit.nId, this->*edit.pMember);
}

void CMailPanel::ReadEdits() {
  // Exactly as typed: nothing is trimmed.
  for (const MailEdit& edit : kEdits) GetDlgItemText(edit.nId, this->*edit.pMember);
}

BOOL CMailPanel::CheckOneLineFields() {
  for (const OneLineField& field : kOneLineFields) {
    CString strText;
    GetDlgItemText(field.nId, strText);
    if (!HoldsLineBreak(strText)) continue;
    CString strMessage;
    strMessage.Format(
        "The %s field holds a line break. Mail addresses and the subject must be one line each: remove the line "
        "break and try again.",
        field.pszName);
    MessageBox(strMessage, kCaption, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

void CMailPanel::BrowseAttachment() {
  // Modal over this panel, so the panel cannot be closed while its dialog is up.
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "All files (*.*)|*.*|", this);
  if (dlg.DoModal() == IDOK) SetDlgItemText(IDC_MAIL_ATTACHMENT, dlg.GetPathName());
}

std::unique_ptr<CMailMessage> CMailPanel::BuildTestMail() const {
  auto pMessage = std::make_unique<CMailMessage>();
  pMessage->SetMultipart(FALSE);
  // The text is UTF-8, as the alarm mail labels it.
  pMessage->SetCharset("utf-8");
  pMessage->AddRecipientList(m_strMailTo, RECIPIENT_TO);
  if (!m_strMailSubject.IsEmpty()) pMessage->m_strSubject = m_strMailSubject;
  if (!m_strMailContent.IsEmpty()) pMessage->SetBodyText(m_strMailContent);
  if (!m_strMailAttachment.IsEmpty()) {
    // A file whose own name holds ',' or ';' is one attachment, not a list. A file named
    // that does not exist is left out; one that exists but cannot be attached (unreadable,
    // or not a regular file, such as a FIFO, which is never opened) fails the test mail.
    const std::vector<CString> files =
        Exists(m_strMailAttachment) ? std::vector<CString>{m_strMailAttachment} : SplitMailList(m_strMailAttachment);
    for (const CString& strFile : files) {
      if (strFile.IsEmpty() || !Exists(strFile)) continue;
      CMailBodyPart attachment;
      if (!attachment.SetFileName(strFile)) return nullptr;
      pMessage->AddBodyPart(attachment);
    }
  }
  pMessage->m_From = CMailAddress(m_strMailFrom);
  pMessage->m_strMailer = "";
  return pMessage;
}

void CMailPanel::SendTestMail() {
  // One test at a time: the button is disabled while one runs.
  if (m_MailWorker.IsBusy() || !CheckOneLineFields()) return;
  ReadEdits();
  std::unique_ptr<CMailMessage> pMessage = BuildTestMail();
  if (!pMessage) {
    // Its attachment cannot be sent: no server is asked, so there is no reply to show.
    MessageBox("Couldn't send message!\nResponse:", kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  MAIL_JOB job(std::move(pMessage), m_strMailServer, m_strMailUserName, m_strMailPassword, GetSmtpPort());
  job.hNotifyWnd = m_hWnd;
  job.nNotifyMessage = WM_TEST_MAIL_DONE;
  EnableButton("BTN_TrySend", FALSE);
  m_MailWorker.Send(std::move(job));
}

LRESULT CMailPanel::OnTestMailDone(WPARAM, LPARAM) {
  const std::optional<MAIL_OUTCOME> outcome = m_MailWorker.TakeOutcome();
  if (!outcome) return 0;
  EnableButton("BTN_TrySend", TRUE);
  CString strText;
  switch (outcome->result) {
    case MAIL_CONNECT_FAILED:
      strText.Format("Couldn't connect to server!, Error:%d", static_cast<int>(outcome->dwLastError));
      MessageBox(strText, kCaption, MB_OK | MB_ICONERROR);
      break;
    case MAIL_LOGIN_FAILED:
      strText.Format("Couldn't log in to server!\nResponse:%s", static_cast<LPCTSTR>(outcome->strFailure));
      MessageBox(strText, kCaption, MB_OK | MB_ICONERROR);
      break;
    case MAIL_SEND_FAILED:
      // The server's reply is shown as it came, never read as a format; without one that
      // failed the mail, why the program gave up.
      strText.Format("Couldn't send message!\nResponse:%s",
                     static_cast<LPCTSTR>(outcome->bFailedOnReply ? outcome->strLastResponse : outcome->strFailure));
      MessageBox(strText, kCaption, MB_OK | MB_ICONERROR);
      break;
    case MAIL_SENT: MessageBox("SUCCESS", kCaption, MB_OK); break;
  }
  return 0;
}

void CMailPanel::OnSkinButton(CString strName) {
  if (strName == "BTN_Attached") BrowseAttachment();
  if (strName == "BTN_TrySend") SendTestMail();
  if (strName == "BTN_Apply") {
    if (!CheckOneLineFields()) return;
    ReadEdits();
    ClosePanel(ACT_APPLY);
  }
  if (strName == "BTN_Cancel") ClosePanel(ACT_CANCEL);
}
