// The packer's commands and what they share: options, the password, the checks on a set of entries before
// anything is written, and the walk that lists or tests a combined file as the stub reads it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "combined_output.h"

struct PackOptions {
  int Level;                          // 0 to 9; 0 stores everything
  bool Encrypt;                       // traditional encryption of every file
  std::string PasswordFile;           // where the password comes from; empty: ask on the terminal
  std::vector<std::string> Excludes;  // --exclude patterns, by the rules of IsExcluded
};

// Exit codes: success, a refusal or failure, a command line that cannot be used.
const int ExitSuccess = 0;
const int ExitFailure = 1;
const int ExitUsage = 2;

// The password for encryption or for a test: read from the first line of the password file, or asked on
// the terminal (twice when confirm is set). Refuses what the stub's password dialog cannot take: empty,
// longer than 24 characters, or characters outside printable ASCII (the stub reads the typed password in
// the Windows code page, so only ASCII is the same on both sides).
const size_t LongestPassword = 24;
bool ReadPasswordFile(const std::string& path, std::string& password);
bool PromptPassword(bool confirm, std::string& password);
std::string PasswordRefusal(const std::string& password);

// The checks on the names of a set of entries, by the rules of name_rules.h: refusals are reported (every
// one of them) and make the result false; names equal without regard to case, and directory entries with
// nothing below them, are warned about, and with warnBeyondAscii so are names beyond ASCII.
bool CheckEntryNames(const std::vector<std::string>& names, bool warnBeyondAscii);

// Time and date in MS-DOS form from seconds since 1970, in local time or in UTC; clamped to the years
// 1980 to 2107 that the form can hold.
void DosDateTime(int64_t seconds, bool utc, uint16_t& time, uint16_t& date);

// Walks the combined file at path exactly as the stub does and prints one line per entry.
int ListCombinedFile(const std::string& path);

// Walks the combined file as the stub does and decodes every entry with the stub's decoders into the null
// device, checking its CRC-32. Encrypted entries take password when it is not empty, otherwise one read
// from passwordFile, otherwise one asked on the terminal (three attempts per entry, as the stub gives);
// with skipEncrypted they are passed over. Prints a line per entry unless quiet; true when all passed.
bool TestCombinedFile(const std::string& path, std::string password, const std::string& passwordFile,
                      bool skipEncrypted, bool quiet);

int CreateCommand(const std::string& output, const std::vector<std::string>& inputs, const PackOptions& options);
int ConvertCommand(const std::string& output, const std::string& input, const PackOptions& options);
