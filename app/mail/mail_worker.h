// CMailWorker sends notification mails one at a time on a thread of its own, so that a
// mail server that is slow or silent never holds the thread that asks for the mails.
// The caller builds each mail whole, its attachments read in, and hands it over with
// where it goes; the thread touches only that mail and the connection it makes for it,
// and runs the whole of SendMailWithLogin there (the dial-up check, the logins in turn,
// the send, the hang-up).
//
// A mail handed over while another is under way waits for it; a mail still waiting when
// a newer one comes is dropped for the newer, so that mails piling up behind a stalled
// server go out as one. When a mail has ended, its outcome is kept for the caller and the
// message named with the mail is posted to its window: the only way back to it. A mail
// that did not go is also handed to the job's failure hook, on the mail thread; so is
// a mail that Abandon, or the worker's end, drops before its turn came.
//
// Every call is made on the owner's thread. Destroying the worker abandons the mail under
// way (its connection is reset at once, and a host-name lookup under way is left to end on
// its own, so nothing waits on the server or the resolver any more) and drops the one
// waiting.
#pragma once

#include "mail_message.h"
#include "mail_sender.h"
#include "smtp_connection.h"

#include <qlafx/cstring.h>
#include <qlafx/window.h>
#include <qlwin/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// How a mail ended: the result of SendMailWithLogin, the last error at the failure, the
// server's last reply and why the mail did not go, for a person.
struct MAIL_OUTCOME {
  MAIL_SEND_RESULT result = MAIL_CONNECT_FAILED;
  DWORD dwLastError = 0;
  CString strLastResponse;
  CString strFailure;
  // The failure was the server's reply, strLastResponse (CSMTPConnection::FailedOnReply).
  BOOL bFailedOnReply = FALSE;
  // Given up by Abandon or the worker's end rather than by the server.
  BOOL bAbandoned = FALSE;
  // Dropped, with bAbandoned, while it still waited for its turn: nothing of it was sent.
  BOOL bDropped = FALSE;
};

// One mail and where it goes.
struct MAIL_JOB {
  MAIL_JOB() = default;
  MAIL_JOB(std::unique_ptr<CMailMessage> message, CString server, CString userName, CString password, int port)
      : pMessage(std::move(message)),
        strServer(std::move(server)),
        strUserName(std::move(userName)),
        strPassword(std::move(password)),
        nPort(port) {}

  std::unique_ptr<CMailMessage> pMessage;
  CString strServer;
  CString strUserName;
  CString strPassword;
  int nPort = 25;
  // The window told that the mail has ended, by posting nNotifyMessage to it; none when NULL.
  HWND hNotifyWnd = nullptr;
  UINT nNotifyMessage = 0;
  // Called on the mail thread with the outcome of a mail that did not go, before the
  // window is told; it must touch nothing that another thread uses. None when empty.
  std::function<void(const MAIL_OUTCOME&)> fnFailed;
};

class CMailWorker {
 public:
  CMailWorker() = default;
  CMailWorker(const CMailWorker&) = delete;
  CMailWorker& operator=(const CMailWorker&) = delete;
  ~CMailWorker();

  // Sends the mail: at once when no mail is under way, else after it.
  void Send(MAIL_JOB job);
  // A mail is under way or waiting.
  BOOL IsBusy() const;
  // The outcome of the mail that ended last, handed out once.
  std::optional<MAIL_OUTCOME> TakeOutcome();
  // Drops the mail waiting and abandons the one under way, which then ends without
  // waiting on the server; returns at once. The failure hook of each is called on the
  // mail thread, the one under way first.
  void Abandon();

  // Makes the connection of each mail; tests give theirs a shorter reply time-out.
  std::function<std::unique_ptr<CSMTPConnection>()> m_fnNewConnection = [] {
    return std::make_unique<CSMTPConnection>();
  };

 private:
  void Run();
  void AbandonLocked();
  // Hands each mail dropped before its turn to its failure hook.
  void ReportDropped();

  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::optional<MAIL_JOB> m_waiting;
  // Dropped by Abandon, for the mail thread to report.
  std::vector<MAIL_JOB> m_dropped;
  // The connection of the mail under way, while it may still wait on the server.
  CSMTPConnection* m_pConnection = nullptr;
  // The mail under way has been abandoned.
  BOOL m_bAbandoned = FALSE;
  BOOL m_bSending = FALSE;
  BOOL m_bStopping = FALSE;
  std::optional<MAIL_OUTCOME> m_outcome;
  // Started by the first mail.
  std::thread m_thread;
};
