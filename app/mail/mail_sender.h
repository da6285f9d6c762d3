// Sends a notification mail the way both mail senders do: dial when off line, log in
// with each method in turn until the server takes the mail, hang up.
#pragma once

#include "mail_message.h"
#include "smtp_connection.h"

#include <qlafx/cstring.h>
#include <qlwin/types.h>

enum MAIL_SEND_RESULT {
  MAIL_SENT = 0,
  MAIL_CONNECT_FAILED = 1,  // the server could not be reached, or never greeted
  MAIL_SEND_FAILED = 2,     // logged in, but the server did not take the mail
  MAIL_LOGIN_FAILED = 3,    // the server greeted, but no login method let the mail in
};

// Tries SMTP_AUTH_LOGIN, SMTP_AUTH_NONE, SMTP_AUTH_LOGIN_PLAIN and SMTP_AUTH_CRAM_MD5
// in this order on the given connection. A server that greets without a login but
// then asks for one (530) counts as a failed method, so the next one is tried. The
// methods differ only after the server's greeting: when it never came (no connection,
// no greeting in time, a refusal) no other method is tried.
// dwLastError receives the last error at the failure; the connection's last reply
// stays readable. pstrFailure, when given, receives why the mail did not go, for a
// person: the reason of each login method tried, or one reason when they all failed
// alike (CSMTPConnection::GetFailureReason); empty when the mail went.
MAIL_SEND_RESULT SendMailWithLogin(CSMTPConnection& connection, const CString& server, const CString& userName,
                                   const CString& password, CMailMessage& message, DWORD& dwLastError, int port = 25,
                                   CString* pstrFailure = nullptr);
