// The packer's commands and what they share: options, the password, the checks on a set of entries before
// anything is written, and the walk that lists or tests a combined file as the stub reads it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "combined_output.h"

struct PackOptions {
  int Level;                          // 0 to 9; 0 stores everything
  bool Encrypt;                       // traditional encryption of every file
  std::string PasswordFile;           // where the password comes from; empty: ask on the terminal
  std::vector<std::string> Excludes;  // --exclude patterns, by the rules of IsExcluded
  std::vector<std::string> ExcludesNoCase;  // --exclude-nocase patterns, their letters in upper case
  bool Follow;                        // -L: links to folders outside the folders given are followed too
  bool SkipUnreadable;                // files that cannot be read are left out with a warning, exit 1
};

// Whether the options' patterns leave out the stored name (IsExcluded, and without regard to case for
// --exclude-nocase).
bool IsLeftOut(const std::string& name, const PackOptions& options);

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

// The checks on the names of a set of entries, in their order, by the rules of name_rules.h: refusals are
// reported (every one of them) and make the result false, among them a name given twice and a name that
// is a file and a folder of another (FileFolderClash); names equal without regard to case, and directory
// entries with nothing below them, are warned about.
bool CheckEntryNames(const std::vector<std::string>& names);

// The names met so far in an archive's order, folded as Windows compares them (FoldedName): those of files,
// and every folder that a name passes through, each with the first name that brought it.
struct NamesMet {
  std::map<std::string, std::string> Files, Folders;
};

// Why Windows cannot hold the entry name ('/' or '\' separators; a folder's ends in one) beside the names
// met before it: a file where an earlier name needs a folder, or a folder where an earlier name is a file
// (the stub then fails to create it). Empty when there is no clash; the name is recorded in met either way.
std::string FileFolderClash(NamesMet& met, const std::string& name);

// Time and date in MS-DOS form from seconds since 1970, in local time or in UTC; clamped to the years
// 1980 to 2107 that the form can hold.
void DosDateTime(int64_t seconds, bool utc, uint16_t& time, uint16_t& date);

// The version of the stub that this sfxpack carries, from its version resource: "1.0.0".
std::string StubVersionText();

// Walks the combined file at path exactly as the stub does and prints one line per entry, as unzip -v
// does (size, packed size, ratio, method, date and time, CRC-32; verbose adds the flags and the header's
// offset), and a totals line.
int ListCombinedFile(const std::string& path, bool verbose);

// Walks the combined file as the stub does and decodes every entry with the stub's decoders into the null
// device, checking its CRC-32. Encrypted entries take password when it is not empty, otherwise one read
// from passwordFile, otherwise asked on the terminal (the one that opened an entry is tried first on the
// next; after three refused the rest are left untested); with skipEncrypted they are passed over. The
// first StubLength bytes must be this sfxpack's stub or a signed copy of it. Prints a line for the stub
// and one per entry unless quiet; true when all passed.
bool TestCombinedFile(const std::string& path, std::string password, const std::string& passwordFile,
                      bool skipEncrypted, bool quiet);

int CreateCommand(const std::string& output, const std::vector<std::string>& inputs, const PackOptions& options);
int ConvertCommand(const std::string& output, const std::string& input, const PackOptions& options);
