// Sends one mail over SMTP: greeting, HELO or EHLO with one of three logins, the
// envelope and the MIME text of a CMailMessage, QUIT. Every failure returns FALSE,
// passes a fixed text to OnError and leaves the last error and the last reply
// readable.
#pragma once

#include "mail_socket.h"

#include <qlafx/cstring.h>
#include <qlwin/types.h>

#include <memory>

class CMailAddress;
class CMailBodyPart;
class CMailMessage;

// Why a mail without a recipient is refused, for a person.
inline constexpr char kNoRecipient[] = "the mail has no recipient";

enum {
  SMTP_AUTH_NONE = 0,
  SMTP_AUTH_CRAM_MD5 = 1,
  SMTP_AUTH_LOGIN = 2,
  SMTP_AUTH_LOGIN_PLAIN = 3,
};

class CSMTPConnection {
 public:
  CSMTPConnection();
  CSMTPConnection(const CSMTPConnection&) = delete;
  CSMTPConnection& operator=(const CSMTPConnection&) = delete;
  virtual ~CSMTPConnection();

  // TRUE when the greeting, HELO or EHLO and the chosen login all succeeded. A
  // failure after the TCP connection was up disconnects, so the same object can try
  // the next method; QUIT is said only while the server is still in step (no reply was
  // given up, nothing failed on the connection).
  BOOL Connect(LPCSTR host, int nAuthMethod, LPCSTR userName, LPCSTR password, int port = 25,
               LPCSTR localAddress = nullptr);
  // TRUE when the server accepted the mail (250 after the end of data). A message
  // with a line break in its header texts (CMailMessage::HasLineBreakInHeader) is
  // refused before anything is sent, with ERROR_INVALID_DATA. The reply to the end of
  // data is waited for, like a send, from the last byte the server took; once it has
  // taken everything, the reply gets the reply time-out, and no less than the time to
  // read the whole mail at the minimum rate (the server's own system may hold much of it
  // unread). A failure while the mail's text is sent, or one that leaves the end of data
  // unanswered, sends nothing more and leaves the connection reset, so that no rest of
  // the mail reaches the server afterwards.
  BOOL SendMessage(CMailMessage& message);
  BOOL Disconnect(BOOL bSendQuit);
  // Connected to the server: the destructor would say QUIT.
  BOOL IsConnected() const { return m_bConnected; }
  CString GetLastResponse() const { return m_strLastResponse; }
  // From any thread: abandons the dialogue. The wait under way ends at once and every
  // later step fails without waiting, so the thread working the connection soon returns.
  void Abort();
  // The code of the reply line last examined.
  int GetLastReplyCode() const { return m_nReplyCode; }
  // The server's greeting came in the last Connect: the login methods differ only after it.
  BOOL WasGreeted() const { return m_bGreeted; }
  // The first failure since the last Connect was a reply other than the one expected.
  BOOL FailedOnReply() const { return m_bFailedOnReply; }
  // Why the dialogue since the last Connect failed first, in a few words for a person:
  // what the server answered instead of what was expected, or what became of the
  // connection. Empty while nothing failed. Never holds the user name or password.
  CString GetFailureReason() const { return m_strFailureReason; }

 protected:
  virtual BOOL ExpectReply(int nExpectedCode);
  // Reads until a reply's last line is a final one (ends with the terminator, its code
  // not followed by '-'), whatever command it answers, growing into *ppOverflow by
  // nGrowBy bytes when the buffer fills; then looks for a line with the expected code.
  virtual BOOL ReadResponse(LPSTR pszBuffer, int nInitialBufSize, LPCSTR pszTerminator, int nExpectedCode,
                            std::unique_ptr<char[]>* ppOverflow, int nGrowBy);
  // Receives the text of every failure; the default does nothing.
  virtual void OnError(const CString& sError);

  BOOL ConnectSMTP();
  BOOL ConnectESMTP(LPCSTR userName, LPCSTR password, int nAuthMethod);
  BOOL AuthLogin(LPCSTR userName, LPCSTR password);
  BOOL AuthLoginPlain(LPCSTR userName, LPCSTR password);
  BOOL CramLogin(LPCSTR userName, LPCSTR password);
  BOOL SendRCPTForRecipient(const CMailAddress& recipient);
  BOOL SendBodyPart(CMailBodyPart* pPart, BOOL bRoot);

  // After a failure between DATA and the end of the data: the server still reads mail
  // text, so QUIT would be taken as more of it and never answered. Closes the connection
  // without it (the server drops the mail) and returns FALSE, keeping the last error.
  BOOL AbandonData();
  // Sends the whole text with one Send.
  BOOL SendText(const CString& text);
  BOOL SendBytes(const char* data, int length);
  // Keeps the reason of the first failure since Connect (GetFailureReason).
  void NoteFailure(const CString& reason);
  // A failure that leaves the connection out of step with the server (no reply in time,
  // a socket error, a close): notes it and sets the last error.
  void NoteBroken(const CString& reason, DWORD error);
  // The server's reply last examined was not the one expected.
  void NoteUnexpectedReply();
  // Reports a failure whose text ends in the last error.
  void OnErrorWithLastError(const char* format);
  // The server's prompt: the last reply after its code and separator.
  CString ReplyPrompt() const;

  CMailSocket m_Socket;
  BOOL m_bConnected = FALSE;
  CString m_strLastResponse;
  CString m_sHeloName;
  // How long each reply may take, from the start of its wait to its last byte; also how
  // long a send may wait for the server to take more of it.
  DWORD m_dwReplyTimeout = 60000;
  // The server may take what is sent as slowly as this and no slower (bytes a second).
  DWORD m_dwMinSendRate = 500;
  int m_nReplyCode = 0;
  CString m_strFailureReason;
  BOOL m_bFailedOnReply = FALSE;
  // Since the last Connect: the connection is out of step with the server; the greeting came.
  BOOL m_bBroken = FALSE;
  BOOL m_bGreeted = FALSE;
};
