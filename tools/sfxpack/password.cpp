/*
 * Gets a password from a file or from the terminal, and judges separately whether the stub could
 * take it. Both readers fill the caller's string and report their own failures. Neither applies
 * PasswordRefusal, so a true result can still come with a password that it refuses, such as an
 * empty one.
 */
#include "password.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_files.h"
#include "messages.h"

std::string PasswordRefusal(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > static_cast<size_t>(LongestPassword))
    return "the password is longer than " + std::to_string(LongestPassword) +
           " characters, more than the stub's password box takes";
  // Bytes from 0x80 up are refused whether char is signed or not: 0xE9 is either -23, below 0x20,
  // or 233, above 0x7E.
  for (char c : password)
    if (c < 0x20 || c > 0x7E)
      return "the password holds a character outside printable ASCII, which the stub could not be given";
  return "";
}

bool ReadPasswordFile(const std::string& path, std::string& password) {
  std::FILE* file = OpenForReading(path);
  if (!file) {
    ReportError(path, std::string("cannot open the password file: ") + std::strerror(errno));
    return false;
  }
  password.clear();
  // An int, so that the byte 0xFF stays distinct from EOF.
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') password += static_cast<char>(c);
  std::fclose(file);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

bool PromptPassword(bool confirm, std::string& password) {
  if (!CanAskPassword()) {
    ReportError("", "no terminal to ask for the password on; give it with --password-file FILE");
    return false;
  }
  if (!AskPassword("Password: ", password)) {
    ReportError("", "no password given");
    return false;
  }
  if (confirm) {
    std::string again;
    if (!AskPassword("Password again: ", again) || again != password) {
      ReportError("", "the two passwords differ");
      return false;
    }
  }
  return true;
}
