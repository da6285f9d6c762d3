// Clicks on the skin buttons of the program running as a process (QUORBEL_TEST_INPUT set),
// posted to its windows' mailboxes.
#pragma once

#include "server_process.h"

#include <qlwin/mailbox.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

// The centre of a skin button, in its window's client area, as the skin file places it.
inline POINT ButtonCentre(const fs::path& skinFile, const std::string& name) {
  std::istringstream lines(ReadTextFile(skinFile));
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("=" + name + ",");
    if (at == std::string::npos) continue;
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(line.c_str() + at + name.size() + 2, "%d,%d,%d,%d", &x, &y, &w, &h) == 4)
      return POINT{x + w / 2, y + h / 2};
  }
  ADD_FAILURE() << name << " is not in " << skinFile;
  return POINT{-1, -1};
}

// A click of the left button at a client point of a window of the program.
inline bool Click(const std::string& title, POINT p) {
  const LPARAM where = MAKELPARAM(p.x, p.y);
  return PostToMailbox(title, MailboxRecord{WM_LBUTTONDOWN, MK_LBUTTON, where}) &&
         PostToMailbox(title, MailboxRecord{WM_LBUTTONUP, 0, where});
}
