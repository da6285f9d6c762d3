// The port both mail senders (the alarm mail and the test mail) reach the SMTP server on.
#pragma once

// 25, or QUORBEL_SMTP_PORT when set (tests run their own server).
int GetSmtpPort();
