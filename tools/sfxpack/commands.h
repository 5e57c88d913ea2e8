// The packer's four commands, as sfxpack_main.cpp runs them, and its exit codes.
#pragma once
#include <string>
#include <vector>

#include "options.h"

// Exit codes: success, a refusal or failure, a command line that cannot be used.
const int ExitSuccess = 0;
const int ExitFailure = 1;
const int ExitUsage = 2;

// sfxpack create (create.cpp) and sfxpack convert (convert.cpp); the exit code.
int CreateCommand(const std::string& output, const std::vector<std::string>& inputs, const PackOptions& options);
int ConvertCommand(const std::string& output, const std::string& input, const PackOptions& options);

// sfxpack list (check.cpp): walks the combined file at path exactly as the stub does and prints one line per
// entry, as unzip -v does (size, packed size, ratio, method, date and time, CRC-32; verbose adds the flags
// and the header's offset), and a totals line. The exit code.
int ListCombinedFile(const std::string& path, bool verbose);

// sfxpack test (check.cpp), and the check of every file that create and convert write: walks the combined
// file as the stub does and decodes every entry with the stub's decoders into the null device, checking
// its CRC-32. Encrypted entries take password when it is not empty, otherwise one read from passwordFile,
// otherwise asked on the terminal (the one that opened an entry is tried first on the next; after
// PasswordAttempts refused the rest are left untested); with skipEncrypted they are passed over. The first
// StubLength bytes must be this sfxpack's stub or a signed copy of it. Prints a line for the stub and one
// per entry unless quiet; true when all passed.
bool TestCombinedFile(const std::string& path, std::string password, const std::string& passwordFile,
                      bool skipEncrypted, bool quiet);
