// The password for encryption or for a test: read from the first line of a password file, or asked on the
// terminal, and the rules of what the stub's password dialog can take.
#pragma once
#include <string>

#include "../../extract/entry_data.h"  // LongestPassword, the longest password the stub's dialog takes

// Reads the first line of the file (without its line end); false, with a message, when it cannot be opened.
bool ReadPasswordFile(const std::string& path, std::string& password);

// Asks on the terminal without echo (twice when confirm is set); false, with a message, when there is no
// terminal, no answer, or the two differ.
bool PromptPassword(bool confirm, std::string& password);

// Why the stub could not be given the password, or an empty text: empty, longer than LongestPassword, or
// characters outside printable ASCII (the stub reads the typed password in the Windows code page, so only
// ASCII is the same on both sides).
std::string PasswordRefusal(const std::string& password);
