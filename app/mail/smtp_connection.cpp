#include "smtp_connection.h"

#include "base64_coder.h"
#include "mail_message.h"
#include "md5.h"

#include <qlwin/error.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kErrorBadCommand = 22;  // ERROR_BAD_COMMAND: an unexpected reply
constexpr int kReplyBufferSize = 256;
constexpr int kReplyGrowBy = 4096;
// A server's reply (with every line of a multi-line one) may take this many bytes with
// its terminator; a longer one is an error, so that a server cannot fill the memory.
constexpr int kMaxReplySize = 64 * 1024;
// The number that the first three characters of a reply line start with.
int ReplyCode(std::string_view line) {
  int code = 0;
  for (size_t i = 0; i < 3 && i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// Whether the last line of a reply (its final terminator cut off) is a continuation line:
// a code followed by '-', after which more lines are to come. Any other last line ends
// the reply, whatever command it answers.
bool EndsInContinuationLine(std::string_view reply, std::string_view terminator) {
  const std::string_view lines = reply.substr(0, reply.size() - terminator.size());
  const size_t previous = lines.rfind(terminator);
  const std::string_view line = previous == std::string_view::npos ? lines : lines.substr(previous + terminator.size());
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
         line[3] == '-';
}

// A socket failure in a few words.
CString SocketFailureText(DWORD error) {
  switch (error) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "timed out";
    case WSAECONNRESET: return "connection reset by the server";
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return "server unreachable";
    default: {
      CString text;
      text.Format("socket error %d", static_cast<int>(error));
      return text;
    }
  }
}

// Releases a wire piece of a body part with the part's matching operation.
struct HeaderDeleter {
  void operator()(char* buffer) const { CMailBodyPart::FreeHeader(&buffer); }
};
struct BodyDeleter {
  void operator()(char* buffer) const { CMailBodyPart::FreeBody(&buffer); }
};

}  // namespace

CSMTPConnection::CSMTPConnection() : m_sHeloName("auto") {}

CSMTPConnection::~CSMTPConnection() {
  if (m_bConnected) Disconnect(TRUE);
}

void CSMTPConnection::Abort() { m_Socket.Abort(); }

void CSMTPConnection::OnError(const CString&) {}

void CSMTPConnection::OnErrorWithLastError(const char* format) {
  CString text;
  text.Format(format, static_cast<int>(GetLastError()));
  OnError(text);
}

BOOL CSMTPConnection::SendText(const CString& text) { return SendBytes(text, text.GetLength()); }

BOOL CSMTPConnection::SendBytes(const char* data, int length) {
  if (m_Socket.Send(data, length)) return TRUE;
  const DWORD error = GetLastError();
  NoteFailure("sending failed (" + SocketFailureText(error) + ")");
  m_bBroken = TRUE;
  SetLastError(error);
  return FALSE;
}

void CSMTPConnection::NoteFailure(const CString& reason) {
  if (m_strFailureReason.IsEmpty()) m_strFailureReason = reason;
}

void CSMTPConnection::NoteBroken(const CString& reason, DWORD error) {
  NoteFailure(reason);
  m_bBroken = TRUE;
  SetLastError(error);
}

void CSMTPConnection::NoteUnexpectedReply() {
  if (m_strFailureReason.IsEmpty()) m_bFailedOnReply = TRUE;
  // Said on one line, and only so much of it.
  constexpr int kShown = 200;
  CString shown;
  for (int i = 0; i < m_strLastResponse.GetLength() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(m_strLastResponse[i]);
    shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  NoteFailure("the server answered \"" + shown + "\"");
}

CString CSMTPConnection::ReplyPrompt() const {
  return m_strLastResponse.GetLength() > 4 ? m_strLastResponse.Mid(4) : CString();
}

BOOL CSMTPConnection::ExpectReply(int nExpectedCode) {
  char buffer[kReplyBufferSize];
  std::unique_ptr<char[]> overflow;
  return ReadResponse(buffer, sizeof buffer, "\r\n", nExpectedCode, &overflow, kReplyGrowBy);
}

BOOL CSMTPConnection::ReadResponse(LPSTR pszBuffer, int nInitialBufSize, LPCSTR pszTerminator, int nExpectedCode,
                                   std::unique_ptr<char[]>* ppOverflow, int nGrowBy) {
  char* buffer = pszBuffer;
  int size = nInitialBufSize;
  int received = 0;
  buffer[0] = '\0';
  const std::string_view terminator(pszTerminator);
  auto text = [&] { return std::string_view(buffer, static_cast<size_t>(received)); };

  // The time-out bounds the whole reply: a server that sends it a byte at a time, or
  // never ends it, is given no longer than a silent one.
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_dwReplyTimeout);
  for (;;) {
    BOOL readable = FALSE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left > 0 && !m_Socket.WaitReadable(readable, static_cast<DWORD>(left))) {
      const DWORD error = GetLastError();
      NoteBroken("waiting for a reply failed (" + SocketFailureText(error) + ")", error);
      m_strLastResponse = CString(std::string(text()));
      return FALSE;
    }
    if (!readable) {
      CString reason;
      reason.Format("no reply within %g s", m_dwReplyTimeout / 1000.0);
      NoteBroken(reason, WSAETIMEDOUT);
      OnError("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server");
      m_strLastResponse = CString(std::string(text()));
      return FALSE;
    }
    const int room = std::max(size - received - 1, 0);
    const int got = m_Socket.Receive(buffer + received, room);
    if (got < 1) {
      // A close is told as a reset: the connection is gone either way.
      const DWORD error = got == 0 ? static_cast<DWORD>(WSAECONNRESET) : GetLastError();
      NoteBroken(got == 0 ? CString("the server closed the connection")
                          : "reading a reply failed (" + SocketFailureText(error) + ")",
                 error);
      m_strLastResponse = CString(std::string(text()));
      return FALSE;
    }
    received += got;
    buffer[received] = '\0';

    const std::string_view reply = text();
    const bool terminated =
        reply.size() >= terminator.size() && reply.substr(reply.size() - terminator.size()) == terminator;
    // A reply read in pieces may end, for now, after a continuation line: more lines follow.
    if (terminated && !EndsInContinuationLine(reply, terminator)) break;

    if (got == room) {
      if (received >= kMaxReplySize) {
        NoteBroken("the server's reply is too long", WSAEMSGSIZE);
        OnError("CSMTPConnection::ReadResponse, Response from SMTP server is too long");
        m_strLastResponse = CString(std::string(text()));
        return FALSE;
      }
      const int grownSize = std::min(size + nGrowBy, kMaxReplySize + 1);
      auto grown = std::make_unique<char[]>(static_cast<size_t>(grownSize));
      std::memcpy(grown.get(), buffer, static_cast<size_t>(received) + 1);
      *ppOverflow = std::move(grown);
      buffer = ppOverflow->get();
      size = grownSize;
    }
  }

  std::string_view reply = text();
  reply.remove_suffix(terminator.size());
  size_t lineStart = 0;
  for (;;) {
    const size_t lineEnd = reply.find(terminator, lineStart);
    const std::string_view line =
        reply.substr(lineStart, lineEnd == std::string_view::npos ? reply.npos : lineEnd - lineStart);
    m_nReplyCode = ReplyCode(line);
    m_strLastResponse = CString(std::string(reply.substr(lineStart)));
    if (m_nReplyCode == nExpectedCode) return TRUE;
    if (lineEnd == std::string_view::npos) break;
    lineStart = lineEnd + terminator.size();
  }
  NoteUnexpectedReply();
  SetLastError(WSAEPROTONOSUPPORT);
  return FALSE;
}

BOOL CSMTPConnection::Connect(LPCSTR host, int nAuthMethod, LPCSTR userName, LPCSTR password, int port,
                              LPCSTR localAddress) {
  // Taking the connection is the server's first answer: it may take as long as a reply.
  m_Socket.SetConnectTimeout(m_dwReplyTimeout);
  // A server that stops reading holds a send no longer than one that stops answering;
  // one that reads slowly but steadily is given the time a large attachment needs.
  m_Socket.SetSendTimeout(m_dwReplyTimeout, m_dwMinSendRate);
  m_strFailureReason.Empty();
  m_bFailedOnReply = FALSE;
  m_bBroken = FALSE;
  m_bGreeted = FALSE;
  if (!m_Socket.Create()) {
    NoteFailure("no socket (" + SocketFailureText(GetLastError()) + ")");
    OnErrorWithLastError("CSMTPConnection::Connect, Failed to create client socket, GetLastError returns: %d\n");
    return FALSE;
  }
  if (!m_Socket.Connect(host, port, localAddress)) {
    const int error = static_cast<int>(GetLastError());
    // A name that does not resolve fails with WSAEINVAL.
    NoteFailure("cannot connect (" +
                (error == WSAEINVAL ? CString("host name not found") : SocketFailureText(static_cast<DWORD>(error))) +
                ")");
    CString text;
    if (localAddress == nullptr || *localAddress == '\0') {
      text.Format(
          "CSMTPConnection::Connect, Could not connect to the SMTP server %s on port %d, GetLastError returns: %d",
          host ? host : "", port, error);
    } else {
      text.Format(
          "CSMTPConnection::Connect, Could not connect to the SMTP server %s on port %d from LocalAddress:%s, "
          "GetLastError returns: %d",
          host ? host : "", port, localAddress, error);
    }
    OnError(text);
    return FALSE;
  }
  m_bConnected = TRUE;

  if (!ExpectReply(220)) {
    OnError("CSMTPConnection::Connect, An unexpected SMTP login response was received");
    Disconnect(TRUE);
    return FALSE;
  }
  m_bGreeted = TRUE;

  if (m_sHeloName == "auto") {
    char name[MAX_PATH + 1] = "";
    gethostname(name, MAX_PATH);
    name[MAX_PATH] = '\0';
    m_sHeloName = name;
  }

  const BOOL loggedIn = nAuthMethod == SMTP_AUTH_NONE
                            ? ConnectSMTP()
                            : ConnectESMTP(userName ? userName : "", password ? password : "", nAuthMethod);
  if (loggedIn) return TRUE;
  Disconnect(TRUE);
  OnError("CSMTPConnection::Connect, An unexpected HELO/EHLO response was received");
  return FALSE;
}

BOOL CSMTPConnection::ConnectSMTP() {
  if (!SendText("HELO " + m_sHeloName + "\r\n")) {
    OnError("CSMTPConnection::ConnectSMTP, An unexpected error occurred while sending the HELO command");
    return FALSE;
  }
  return ExpectReply(250);
}

BOOL CSMTPConnection::ConnectESMTP(LPCSTR userName, LPCSTR password, int nAuthMethod) {
  if (!SendText("EHLO " + m_sHeloName + "\r\n")) {
    OnError("CSMTPConnection::ConnectESMTP, An unexpected error occurred while sending the EHLO command");
    return FALSE;
  }
  if (!ExpectReply(250)) {
    OnError(
        "CSMTPConnection::ConnectESMTP, An unexpected response was received occurred while sending the EHLO command");
    return FALSE;
  }
  switch (nAuthMethod) {
    case SMTP_AUTH_CRAM_MD5: return CramLogin(userName, password);
    case SMTP_AUTH_LOGIN: return AuthLogin(userName, password);
    case SMTP_AUTH_LOGIN_PLAIN: return AuthLoginPlain(userName, password);
    default: NoteFailure("no such login method"); return FALSE;
  }
}

BOOL CSMTPConnection::AuthLogin(LPCSTR userName, LPCSTR password) {
  // No standard fixes the prompts' texts ("Username:", "User Name", ...): the first is
  // answered with the user name and the second with the password, whatever they say.
  CBase64Coder coder;
  if (!SendText("AUTH LOGIN\r\n")) {
    OnError("CSMTPConnection::AuthLogin, An unexpected error occurred while sending the AUTH command");
    return FALSE;
  }
  if (!ExpectReply(334)) {
    OnError("CSMTPConnection::AuthLogin, Server does not support AUTH LOGIN");
    return FALSE;
  }
  coder.Encode(userName);
  if (!SendText(CString(coder.GetEncoded()) + "\r\n")) {
    OnError("CSMTPConnection::AuthLogin, An unexpected error occurred while sending the username");
    return FALSE;
  }
  if (!ExpectReply(334)) {
    OnError("CSMTPConnection::AuthLogin, Server did not respond correctly to AUTH LOGIN username field");
    return FALSE;
  }
  coder.Encode(password);
  if (!SendText(CString(coder.GetEncoded()) + "\r\n")) {
    OnError("CSMTPConnection::AuthLogin, An unexpected error occurred while sending the password");
    return FALSE;
  }
  if (!ExpectReply(235)) {
    OnError("CSMTPConnection::AuthLogin, AUTH LOGIN authentication was unsuccessful");
    return FALSE;
  }
  return TRUE;
}

BOOL CSMTPConnection::AuthLoginPlain(LPCSTR userName, LPCSTR password) {
  if (!SendText("AUTH LOGIN PLAIN\r\n")) {
    OnError("CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the AUTH command");
    return FALSE;
  }
  if (!ExpectReply(334)) {
    OnError("CSMTPConnection::AuthLoginPlain, Server does not support AUTH LOGIN PLAIN");
    return FALSE;
  }
  if (ReplyPrompt().CompareNoCase("username:") == 0 && !SendText(CString(userName) + "\r\n")) {
    OnError("CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the username");
    return FALSE;
  }
  if (!ExpectReply(334)) {
    OnError("CSMTPConnection::AuthLoginPlain, Server did not response correctly to AUTH LOGIN PLAIN username field");
    return FALSE;
  }
  // A 334 is a request for more; only the password completes the login.
  if (ReplyPrompt().CompareNoCase("password:") != 0) {
    NoteUnexpectedReply();
    OnError("CSMTPConnection::AuthLoginPlain, AUTH LOGIN PLAIN authentication was unsuccessful");
    return FALSE;
  }
  if (!SendText(CString(password) + "\r\n")) {
    OnError("CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the password");
    return FALSE;
  }
  if (!ExpectReply(235)) {
    OnError("CSMTPConnection::AuthLoginPlain, AUTH LOGIN PLAIN authentication was unsuccessful");
    return FALSE;
  }
  return TRUE;
}

BOOL CSMTPConnection::CramLogin(LPCSTR userName, LPCSTR password) {
  if (!SendText("AUTH CRAM-MD5\r\n")) {
    OnError("CSMTPConnection::CramLogin, An unexpected error occurred while sending the AUTH command");
    return FALSE;
  }
  if (!ExpectReply(334)) {
    OnError("CSMTPConnection::CramLogin, Server does not support AUTH CRAM-MD5");
    return FALSE;
  }
  CBase64Coder coder;
  coder.Decode(ReplyPrompt());
  const char* challenge = coder.GetDecoded() ? coder.GetDecoded() : "";
  BYTE digest[MD5_DIGEST_LENGTH];
  HmacMd5(reinterpret_cast<const BYTE*>(challenge), static_cast<int>(std::strlen(challenge)),
          reinterpret_cast<const BYTE*>(password), static_cast<int>(std::strlen(password)), digest);
  CString answer = CString(userName) + " ";
  for (BYTE b : digest) {
    answer += "0123456789abcdef"[b >> 4];
    answer += "0123456789abcdef"[b & 0x0F];
  }
  coder.Encode(answer);
  if (!SendText(CString(coder.GetEncoded()) + "\r\n")) {
    OnError("CSMTPConnection::CramLogin, An unexpected error occurred while sending the username");
    return FALSE;
  }
  if (!ExpectReply(235)) {
    OnError("CSMTPConnection::CramLogin, AUTH CRAM-MD5 authentication was unsuccessful");
    return FALSE;
  }
  return TRUE;
}

BOOL CSMTPConnection::SendMessage(CMailMessage& message) {
  // A line break would let the text end the command or header line it is put on and
  // speak to the server itself: nothing of such a message goes out.
  if (message.HasLineBreakInHeader()) {
    NoteFailure("an address, a name or the subject holds a line break");
    SetLastError(ERROR_INVALID_DATA);
    OnError("CSMTPConnection::SendMessage, An address, a name or the subject holds a line break");
    return FALSE;
  }
  // Without a recipient a lenient server would take the mail and deliver it to no one.
  if (!message.HasRecipient()) {
    NoteFailure(kNoRecipient);
    SetLastError(ERROR_INVALID_DATA);
    OnError("CSMTPConnection::SendMessage, The mail has no recipient");
    return FALSE;
  }
  if (!SendText("MAIL FROM:<" + message.m_From.m_strEmailAddress + ">\r\n")) {
    OnErrorWithLastError("CSMTPConnection::SendMessage, Failed in call to send MAIL command, GetLastError returns: %d");
    return FALSE;
  }
  if (!ExpectReply(250)) {
    SetLastError(kErrorBadCommand);
    OnError("CSMTPConnection::SendMessage, An unexpected MAIL response was received");
    return FALSE;
  }

  // Each address once, however many lists name it; an empty one is no recipient.
  std::set<std::string> asked{std::string()};
  for (int type : {RECIPIENT_TO, RECIPIENT_CC, RECIPIENT_BCC}) {
    for (int i = 0; i < message.GetNumberOfRecipients(type); ++i) {
      const CMailAddress& recipient = *message.GetRecipient(i, type);
      if (!asked.insert(recipient.m_strEmailAddress.str()).second) continue;
      if (!SendRCPTForRecipient(recipient)) return FALSE;
    }
  }

  if (!SendText("DATA\r\n")) {
    OnErrorWithLastError("CSMTPConnection::SendMessage, Failed in call to send MAIL command, GetLastError returns: %d");
    return FALSE;
  }
  if (!ExpectReply(354)) {
    SetLastError(kErrorBadCommand);
    OnError("CSMTPConnection::SendMessage, An unexpected DATA response was received");
    return FALSE;
  }

  // The mail's text begins: the server may read it at the minimum rate.
  m_Socket.StartStream();
  const std::string header = message.BuildHeader();
  if (!SendBytes(header.data(), static_cast<int>(header.size()))) {
    OnErrorWithLastError("CSMTPConnection::SendMessage, Failed in call to send the header, GetLastError returns: %d");
    return AbandonData();
  }
  if (!SendText("\r\n")) {
    OnErrorWithLastError(
        "CSMTPConnection::SendMessage, Failed in call to send the header / body separator, GetLastError returns: %d");
    return AbandonData();
  }

  CMailBodyPart& root = message.GetRootPart();
  if (root.GetChildCount() > 0 || message.IsMultipart()) {
    if (!SendBodyPart(&root, TRUE)) return AbandonData();
  } else {
    const std::string text = message.BuildSinglePartBody();
    if (!SendBytes(text.data(), static_cast<int>(text.size()))) {
      OnErrorWithLastError("CSMTPConnection::SendMessage, Failed in call to send the header, GetLastError returns: %d");
      return AbandonData();
    }
  }

  if (!SendText("\r\n.\r\n")) {
    OnErrorWithLastError(
        "CSMTPConnection::SendMessage, Failed in call to send end of message indicator, GetLastError returns: %d");
    return AbandonData();
  }
  // The system may still hold much of the mail for a server that reads it slowly: the
  // reply is waited for once the server has taken it all.
  if (!m_Socket.WaitTaken()) {
    NoteBroken("the server stopped taking the mail", WSAETIMEDOUT);
    OnError("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server");
    SetLastError(kErrorBadCommand);
    OnError("CSMTPConnection::SendMessage, An unexpected end of message response was received");
    return AbandonData();
  }
  // All is taken, but the server's own system may hold much of it that the server has
  // yet to read: the reply may come as late as the whole mail read at the minimum rate.
  const DWORD dwReplyTimeout = m_dwReplyTimeout;
  const auto readAtMinimumRate = m_Socket.StreamReadAtMinimumRate();
  const auto untilRead = std::chrono::ceil<std::chrono::milliseconds>(readAtMinimumRate - Clock::now()).count();
  m_dwReplyTimeout = static_cast<DWORD>(std::clamp<decltype(untilRead)>(untilRead, dwReplyTimeout, INT_MAX));
  const BOOL bAccepted = ExpectReply(250);
  m_dwReplyTimeout = dwReplyTimeout;
  if (!bAccepted) {
    // Without a whole reply the server may still be reading the mail's data, and would
    // take a QUIT as more of it.
    const BOOL bAnswered = GetLastError() == WSAEPROTONOSUPPORT;
    SetLastError(kErrorBadCommand);
    OnError("CSMTPConnection::SendMessage, An unexpected end of message response was received");
    return bAnswered ? FALSE : AbandonData();
  }
  return TRUE;
}

BOOL CSMTPConnection::AbandonData() {
  const DWORD error = GetLastError();
  Disconnect(FALSE);
  SetLastError(error);
  return FALSE;
}

BOOL CSMTPConnection::SendRCPTForRecipient(const CMailAddress& recipient) {
  if (!SendText("RCPT TO:<" + recipient.m_strEmailAddress + ">\r\n")) {
    OnErrorWithLastError(
        "CSMTPConnection::SendRCPTForRecipient, Failed in call to send RCPT command, GetLastError returns: %d");
    return FALSE;
  }
  if (!ExpectReply(250)) {
    SetLastError(kErrorBadCommand);
    OnError("CSMTPConnection::SendRCPTForRecipient, An unexpected RCPT response was received");
    return FALSE;
  }
  return TRUE;
}

BOOL CSMTPConnection::SendBodyPart(CMailBodyPart* pPart, BOOL bRoot) {
  // The first failure ends the part: nothing more of the mail (not even a closing
  // boundary) goes to a server that has stopped taking it.
  char* buffer = nullptr;
  int length = 0;

  if (!bRoot) {
    if (!pPart->GetPartHeader(&buffer, &length)) {
      OnErrorWithLastError(
          "CSMTPConnection::SendBodyPart, Failed in call to send body parts header, GetLastError returns: %d");
      return FALSE;
    }
    std::unique_ptr<char, HeaderDeleter> header(buffer);
    if (!SendBytes(header.get(), length)) {
      OnErrorWithLastError(
          "CSMTPConnection::SendBodyPart, Failed in call to send body parts header, GetLastError returns: %d");
      return FALSE;
    }
  }

  if (!pPart->GetPartBody(&buffer, &length)) {
    NoteFailure("an attached file cannot be read");
    OnErrorWithLastError(
        "CSMTPConnection::SendBodyPart, Failed in call to send body parts body, GetLastError returns: %d");
    return FALSE;
  }
  {
    std::unique_ptr<char, BodyDeleter> body(buffer);
    if (length > 0 && !SendBytes(body.get(), length)) {
      OnErrorWithLastError(
          "CSMTPConnection::SendBodyPart, Failed in call to send body parts body, GetLastError returns: %d");
      return FALSE;
    }
  }

  for (int i = 0; i < pPart->GetChildCount(); ++i) {
    if (!SendBodyPart(pPart->GetChild(i), FALSE)) return FALSE;
  }

  if (pPart->GetChildCount() > 0) {
    if (!pPart->GetPartFooter(&buffer, &length)) {
      OnErrorWithLastError(
          "CSMTPConnection::SendBodyPart, Failed in call to send body parts footer, GetLastError returns: %d");
      return FALSE;
    }
    std::unique_ptr<char, HeaderDeleter> footer(buffer);
    if (!SendBytes(footer.get(), length)) {
      OnErrorWithLastError(
          "CSMTPConnection::SendBodyPart, Failed in call to send body parts footer, GetLastError returns: %d");
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CSMTPConnection::Disconnect(BOOL bSendQuit) {
  BOOL result = FALSE;
  if (m_bConnected) {
    // A connection whose reply never came, or that failed, is no longer in step with the
    // server: nothing more is sent or waited for on it.
    if (bSendQuit && !m_bBroken) {
      if (!SendText("QUIT\r\n")) {
        OnErrorWithLastError(
            "CSMTPConnection::Disconnect, Failed in call to send QUIT command, GetLastError returns: %d");
      }
      result = ExpectReply(221);
      if (!result) {
        SetLastError(kErrorBadCommand);
        OnError("CSMTPConnection::Disconnect, An unexpected QUIT response was received");
      }
    }
    m_bConnected = FALSE;
  } else {
    OnError("CSMTPConnection::Disconnect, Already disconnected from SMTP server, doing nothing");
  }
  // Unless the server said goodbye, what the system still holds for it (the end of a
  // mail's data above all) is dropped, never delivered after the dialogue was given up.
  if (result) {
    m_Socket.Close();
  } else {
    m_Socket.CloseAbortively();
  }
  return result;
}
