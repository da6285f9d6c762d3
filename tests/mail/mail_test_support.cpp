/*
 * Makes a private temporary folder from a mkdtemp pattern, writes files into it, and removes it
 * with its contents on destruction. PseudoRandomBytes yields seeded bytes that repeat on every
 * run.
 */
#include "mail_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ql-mail-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of the pattern in place, so the string must be writable; on
  // failure the constructor throws and no folder is owned.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& contents) const {
  const std::string path = m_path + "/" + name;
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

std::string PseudoRandomBytes(size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}
