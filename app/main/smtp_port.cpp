/*
 * Picks the SMTP port: the environment variable's value when it is 1 to 65535, else 25.
 */
#include "smtp_port.h"

#include <cstdlib>

int GetSmtpPort() {
  if (const char* port = std::getenv("QUORBEL_SMTP_PORT")) {
    const int nPort = std::atoi(port);
    if (nPort > 0 && nPort < 65536) return nPort;
  }
  return 25;
}
