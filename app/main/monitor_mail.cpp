// The alarm mail with the newest snapshots attached.
#include "monitor_dlg.h"

#include <mail/mail_message.h>
#include <mail/mail_sender.h>
#include <mail/smtp_connection.h>
#include <qlafx/cfilefind.h>
#include <qlwin/path.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSmtpPort = 25;

}  // namespace

BOOL CMonitorDlg::ListNewestSnapshots() {
  m_arrAttachments.RemoveAll();
  CString strFolder = ResolvePath(GetSnapshotDir()).c_str();
  if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] != '/') strFolder += '/';

  std::vector<CString> paths;
  CFileFind finder;
  for (BOOL bMore = finder.FindFile(strFolder + "*.jpg"); bMore;) {
    bMore = finder.FindNextFile();
    if (!finder.IsDirectory()) paths.push_back(finder.GetFilePath());
  }
  if (paths.empty()) return FALSE;
  // Ascending without regard to case, equal names kept in their order, as a bubble sort
  // leaves them: the stamps put the newest last.
  std::stable_sort(paths.begin(), paths.end(),
                   [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });

  const int nTake = std::min(static_cast<int>(paths.size()), std::max(m_nAlarmAttach, 0));
  for (int i = 0; i < nTake; ++i) m_arrAttachments.Add(paths[paths.size() - 1 - static_cast<size_t>(i)]);
  return TRUE;
}

std::unique_ptr<CMailMessage> CMonitorDlg::BuildAlarmMail() {
  auto pMessage = std::make_unique<CMailMessage>();
  pMessage->SetMultipart(FALSE);
  // The settings hold text as this system keeps it, in UTF-8: the label says so.
  pMessage->SetCharset("UTF-8");
  pMessage->AddRecipientList(m_strMailTo, RECIPIENT_TO);
  if (!m_strMailSubject.IsEmpty()) pMessage->m_strSubject = m_strMailSubject;
  if (!m_strMailContent.IsEmpty()) pMessage->SetBodyText(m_strMailContent);
  // Each snapshot is attached by itself: a folder name holding "," or ";" must not cut
  // a path apart.
  if (ListNewestSnapshots()) {
    for (int i = 0; i < m_arrAttachments.GetSize(); ++i) {
      CMailBodyPart attachment;
      if (attachment.SetFileName(m_arrAttachments[i])) pMessage->AddBodyPart(attachment);
    }
  }
  pMessage->m_From = m_strMailFrom.IsEmpty() ? CMailAddress(CString()) : CMailAddress(m_strMailFrom, m_strMailFrom);
  pMessage->m_strMailer.Empty();
  return pMessage;
}

void CMonitorDlg::SendAlarmMail() {
  const std::unique_ptr<CMailMessage> pMessage = BuildAlarmMail();
  CSMTPConnection connection;
  DWORD dwLastError = 0;
  SendMailWithLogin(connection, m_strMailServer, m_strMailUserName, m_strMailPassword, *pMessage, dwLastError,
                    kSmtpPort);
}
