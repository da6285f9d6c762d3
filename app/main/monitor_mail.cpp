// The alarm mail with the newest snapshots attached.
#include "monitor_dlg.h"
#include "smtp_port.h"

#include <mail/mail_message.h>
#include <qlafx/cfilefind.h>
#include <qlwin/path.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

BOOL CMonitorDlg::ListNewestSnapshots() {
  m_arrAttachments.RemoveAll();
  CString strFolder = ResolvePath(GetSnapshotDir()).c_str();
  if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] != '/') strFolder += '/';

  // Every path found has the folder in front, so the names alone decide the order; each
  // with its letters in lower case, as CString::CompareNoCase compares them. The order is
  // that of an ascending sort without regard to case in which equal names keep the order
  // they were found in (as the bubble sort leaves them), taken from the end: newest
  // first. Only the newest nTake are kept while the folder is read, in a heap whose top
  // is the oldest of them.
  struct Found {
    std::string key;
    CString strPath;
    size_t nIndex;
  };
  const auto newer = [](const Found& a, const Found& b) {
    return a.key != b.key ? a.key > b.key : a.nIndex > b.nIndex;
  };
  const size_t nTake = static_cast<size_t>(std::max(m_nAlarmAttach, 0));
  std::vector<Found> taken;
  size_t nFound = 0;
  Found candidate;
  CFileFind finder;
  for (BOOL bMore = finder.FindFile(strFolder + "*.jpg"); bMore;) {
    bMore = finder.FindNextFile();
    if (finder.IsDirectory()) continue;
    candidate.key = finder.GetFileName().str();
    for (char& c : candidate.key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    candidate.nIndex = nFound++;
    if (taken.size() < nTake) {
      candidate.strPath = finder.GetFilePath();
      taken.push_back(std::move(candidate));
      std::push_heap(taken.begin(), taken.end(), newer);
    } else if (nTake > 0 && newer(candidate, taken.front())) {
      candidate.strPath = finder.GetFilePath();
      std::pop_heap(taken.begin(), taken.end(), newer);
      taken.back() = std::move(candidate);
      std::push_heap(taken.begin(), taken.end(), newer);
    }
  }
  if (nFound == 0) return FALSE;
  std::sort_heap(taken.begin(), taken.end(), newer);
  for (const Found& shot : taken) m_arrAttachments.Add(shot.strPath);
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
  pMessage->m_From = CMailAddress(m_strMailFrom);
  pMessage->m_strMailer.Empty();
  return pMessage;
}

void CMonitorDlg::SendAlarmMail() {
  // Built now, from the settings and snapshots of this moment (the pictures read into
  // it), and sent on the mail thread; nothing of it comes back to the window. A mail that
  // cannot be sent is dropped, and said in one line, from the mail thread; so is one
  // still waiting for its turn when the program closes.
  const int nPort = GetSmtpPort();
  MAIL_JOB job(BuildAlarmMail(), m_strMailServer, m_strMailUserName, m_strMailPassword, nPort);
  job.fnFailed = [strServer = m_strMailServer, nPort](const MAIL_OUTCOME& outcome) {
    const char* pszWhy = outcome.bDropped     ? "dropped as the program closed, before its turn came"
                         : outcome.bAbandoned ? "given up as the program closed"
                                              : static_cast<LPCSTR>(outcome.strFailure);
    std::fprintf(stderr, "quorbel-live: alarm mail not sent through mail server \"%s\" port %d: %s\n",
                 static_cast<LPCSTR>(strServer), nPort, pszWhy);
  };
  m_MailWorker.Send(std::move(job));
}
