/*
 * Sends one mail at a time on a thread that the first Send starts, with a single slot for the mail
 * waiting next. The waiting job, the dropped list, the pointer to the live connection, the flags
 * and the kept outcome are all shared under m_lock, and m_wake wakes Run for a new job, a drop or
 * the stop. Abandon moves the waiting job to m_dropped and aborts the live connection through that
 * pointer. Run reports drops first, then sends, keeps the outcome and posts the notification.
 */
#include "mail_worker.h"

CMailWorker::~CMailWorker() {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_bStopping = TRUE;
    AbandonLocked();
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void CMailWorker::Send(MAIL_JOB job) {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    // A job still waiting is replaced outright.
    m_waiting = std::move(job);
  }
  if (!m_thread.joinable()) m_thread = std::thread(&CMailWorker::Run, this);
  m_wake.notify_one();
}

BOOL CMailWorker::IsBusy() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_bSending || m_waiting.has_value();
}

std::optional<MAIL_OUTCOME> CMailWorker::TakeOutcome() {
  const std::lock_guard<std::mutex> lock(m_lock);
  // Moving out of an optional leaves it holding a moved-from value, so the reset is what makes the
  // outcome handed out only once.
  std::optional<MAIL_OUTCOME> outcome = std::move(m_outcome);
  m_outcome.reset();
  return outcome;
}

void CMailWorker::Abandon() {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    AbandonLocked();
  }
  m_wake.notify_one();
}

void CMailWorker::AbandonLocked() {
  if (m_waiting) m_dropped.push_back(std::move(*m_waiting));
  m_waiting.reset();
  // m_pConnection is set only from the job's start until Run clears it, so an Abandon at any other
  // time aborts nothing.
  if (m_pConnection) {
    m_bAbandoned = TRUE;
    m_pConnection->Abort();
  }
}

void CMailWorker::Run() {
  for (;;) {
    ReportDropped();
    MAIL_JOB job;
    std::unique_ptr<CSMTPConnection> pConnection;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_wake.wait(lock, [this] { return m_bStopping || m_waiting.has_value() || !m_dropped.empty(); });
      // Drops are checked before the stop, so a job dropped by the destructor still reaches its
      // failure hook before Run returns.
      if (!m_dropped.empty()) continue;
      if (m_bStopping) return;
      job = std::move(*m_waiting);
      m_waiting.reset();
      pConnection = m_fnNewConnection();
      // The pointer is published under the lock, so Abandon sees either null or a live connection.
      m_pConnection = pConnection.get();
      m_bAbandoned = FALSE;
      m_bSending = TRUE;
    }

    MAIL_OUTCOME outcome;
    // The lock is not held here, so Abandon can abort the connection while this blocks.
    outcome.result = SendMailWithLogin(*pConnection, job.strServer, job.strUserName, job.strPassword, *job.pMessage,
                                       outcome.dwLastError, job.nPort, &outcome.strFailure);
    outcome.strLastResponse = pConnection->GetLastResponse();
    outcome.bFailedOnReply = pConnection->FailedOnReply();
    job.pMessage.reset();
    // The connection ends with the mail, saying QUIT when still connected; that last
    // exchange may be abandoned like every other.
    if (pConnection->IsConnected()) pConnection->Disconnect(TRUE);
    {
      const std::lock_guard<std::mutex> lock(m_lock);
      // Cleared under the lock before the reset below, so Abort is never called on a destroyed
      // connection.
      m_pConnection = nullptr;
      outcome.bAbandoned = m_bAbandoned;
    }
    pConnection.reset();
    // m_bSending is still TRUE here, so IsBusy stays TRUE while the hook runs.
    if (outcome.result != MAIL_SENT && job.fnFailed) job.fnFailed(outcome);

    {
      const std::lock_guard<std::mutex> lock(m_lock);
      m_bSending = FALSE;
      m_outcome = std::move(outcome);
    }
    if (job.hNotifyWnd) ::PostMessage(job.hNotifyWnd, job.nNotifyMessage, 0, 0);
  }
}

void CMailWorker::ReportDropped() {
  std::vector<MAIL_JOB> dropped;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    dropped.swap(m_dropped);
  }
  MAIL_OUTCOME outcome;
  // One outcome serves every dropped job; its result keeps the struct's default.
  outcome.bAbandoned = TRUE;
  outcome.bDropped = TRUE;
  for (const MAIL_JOB& job : dropped) {
    if (job.fnFailed) job.fnFailed(outcome);
  }
}
