#include "mail_sender.h"

#include "internet_dialer.h"

#include <qlwin/error.h>

#include <utility>
#include <vector>

namespace {

constexpr int kAuthenticationRequired = 530;

// How the login methods are named where a failure is told.
const char* MethodName(int method) {
  switch (method) {
    case SMTP_AUTH_LOGIN: return "AUTH LOGIN";
    case SMTP_AUTH_NONE: return "no login";
    case SMTP_AUTH_LOGIN_PLAIN: return "AUTH LOGIN PLAIN";
    default: return "AUTH CRAM-MD5";
  }
}

// One reason when every method failed alike, else each method with its own.
CString JoinReasons(const std::vector<std::pair<int, CString>>& reasons) {
  bool alike = true;
  for (const auto& reason : reasons) alike = alike && reason.second == reasons.front().second;
  if (alike) return reasons.empty() ? CString() : reasons.front().second;
  CString joined;
  for (const auto& reason : reasons) {
    if (!joined.IsEmpty()) joined += "; ";
    joined += CString(MethodName(reason.first)) + ": " + reason.second;
  }
  return joined;
}

}  // namespace

MAIL_SEND_RESULT SendMailWithLogin(CSMTPConnection& connection, const CString& server, const CString& userName,
                                   const CString& password, CMailMessage& message, DWORD& dwLastError, int port,
                                   CString* pstrFailure) {
  // A lenient server would take a mail without a recipient and deliver it to no one:
  // no server is asked.
  if (!message.HasRecipient()) {
    dwLastError = ERROR_INVALID_DATA;
    if (pstrFailure) *pstrFailure = kNoRecipient;
    return MAIL_SEND_FAILED;
  }
  DialIfOffline();
  MAIL_SEND_RESULT result = MAIL_CONNECT_FAILED;
  dwLastError = 0;
  std::vector<std::pair<int, CString>> reasons;
  for (int method : {SMTP_AUTH_LOGIN, SMTP_AUTH_NONE, SMTP_AUTH_LOGIN_PLAIN, SMTP_AUTH_CRAM_MD5}) {
    if (!connection.Connect(server, method, userName, password, port, "")) {
      dwLastError = GetLastError();
      reasons.emplace_back(method, connection.GetFailureReason());
      result = connection.WasGreeted() ? MAIL_LOGIN_FAILED : MAIL_CONNECT_FAILED;
      if (result == MAIL_CONNECT_FAILED) break;
      continue;
    }
    if (connection.SendMessage(message)) {
      result = MAIL_SENT;
      break;
    }
    dwLastError = GetLastError();
    reasons.emplace_back(method, connection.GetFailureReason());
    if (method == SMTP_AUTH_NONE && connection.GetLastReplyCode() == kAuthenticationRequired) {
      connection.Disconnect(TRUE);
      result = MAIL_LOGIN_FAILED;
      continue;
    }
    // Once logged in, the send alone tells why.
    reasons.erase(reasons.begin(), reasons.end() - 1);
    result = MAIL_SEND_FAILED;
    break;
  }
  HangUpDialUp();
  if (pstrFailure) *pstrFailure = result == MAIL_SENT ? CString() : JoinReasons(reasons);
  return result;
}
