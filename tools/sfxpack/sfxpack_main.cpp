// sfxpack: makes self-extracting archives for Windows, the extractor stub with a ZIP archive attached that
// the stub can extract, and checks them. This file reads the command line and runs one command.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../decode/crc.h"
#include "../../platform/platform.h"
#include "messages.h"
#include "packer.h"

namespace {

const char* const UsageText =
    "Usage: sfxpack create [OPTIONS] OUT.exe PATH...\n"
    "       sfxpack convert OUT.exe IN.zip\n"
    "       sfxpack list FILE.exe\n"
    "       sfxpack test [--password-file FILE] FILE.exe\n";

const char* const HelpText =
    "Makes self-extracting archives for Windows (the extractor stub with a ZIP archive attached)\n"
    "that the stub is known to extract, and checks them.\n"
    "\n"
    "Commands:\n"
    "  create   pack files and folders, recursively, into OUT.exe\n"
    "  convert  turn a ZIP archive into OUT.exe, reusing its compressed data as it is\n"
    "  list     list the entries of FILE.exe as its stub sees them\n"
    "  test     check every entry of FILE.exe with the stub's own decoders\n"
    "\n"
    "Options of create:\n"
    "  -0 ... -9, --level N    deflate level; 0 stores everything (default 9)\n"
    "  -e, --encrypt           encrypt every file; the password is asked for on the terminal\n"
    "  --password-file FILE    encrypt, with the password on the first line of FILE\n"
    "Options of test:\n"
    "  --password-file FILE    the password of encrypted entries (else asked on the terminal)\n"
    "Other options:\n"
    "  -h, --help              show this help\n"
    "  --version               show the version\n"
    "\n"
    "A file is stored under its own name, a folder's contents below the folder's name; a folder\n"
    "given as DIR/. puts its contents at the top. Names are sorted. Passwords are at most 24\n"
    "printable ASCII characters. SOURCE_DATE_EPOCH (seconds since 1970) gives every entry that\n"
    "time, so that the same inputs give the same file (encryption headers are random, though).\n"
    "The written file replaces OUT.exe only when everything succeeded.\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed, 2 a command line that cannot be used.\n";

int UsageError(const std::string& text) {
  ReportError("", text);
  std::fprintf(stderr, "%sTry 'sfxpack --help' for more information.\n", UsageText);
  return ExitUsage;
}

// The option's value: the text after '=' in "--name=value", else the next argument.
bool TakeValue(const std::string& argument, const std::string& name, int& index, int count, char** arguments,
               std::string& value, bool& matched) {
  matched = false;
  if (argument == name) {
    matched = true;
    if (index + 1 >= count) return false;
    value = arguments[++index];
    return true;
  }
  if (argument.compare(0, name.size() + 1, name + "=") == 0) {
    matched = true;
    value = argument.substr(name.size() + 1);
    return true;
  }
  return true;
}

}  // namespace

int main(int count, char** arguments) {
  if (count < 2) return UsageError("no command given");
  std::string command = arguments[1];
  if (command == "-h" || command == "--help" || command == "help") {
    std::printf("%s\n%s", UsageText, HelpText);
    return ExitSuccess;
  }
  if (command == "--version") {
    std::printf("sfxpack 1.0\n");
    return ExitSuccess;
  }
  if (command != "create" && command != "convert" && command != "list" && command != "test")
    return UsageError("unknown command '" + command + "'");

  PackOptions options = {9, false, ""};
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int i = 2; i < count; ++i) {
    std::string argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      std::printf("%s\n%s", UsageText, HelpText);
      return ExitSuccess;
    }
    std::string value;
    bool matched = false;
    if (!TakeValue(argument, "--password-file", i, count, arguments, value, matched))
      return UsageError("option '--password-file' needs a file");
    if (matched) {
      if (command != "create" && command != "test")
        return UsageError("option '--password-file' belongs to create and test");
      options.PasswordFile = value;
      options.Encrypt = command == "create";
      continue;
    }
    bool levelGiven = argument.size() == 2 && argument[1] >= '0' && argument[1] <= '9';
    if (levelGiven) value = argument.substr(1);
    if (!levelGiven && !TakeValue(argument, "--level", i, count, arguments, value, matched))
      return UsageError("option '--level' needs a number from 0 to 9");
    if (levelGiven || matched) {
      if (command != "create") return UsageError("option '" + argument + "' belongs to create");
      if (value.size() != 1 || value[0] < '0' || value[0] > '9')
        return UsageError("the level must be a number from 0 to 9, not '" + value + "'");
      options.Level = value[0] - '0';
      continue;
    }
    if (argument == "-e" || argument == "--encrypt") {
      if (command != "create") return UsageError("option '" + argument + "' belongs to create");
      options.Encrypt = true;
      continue;
    }
    if (argument.compare(0, 6, "--pass") == 0 || argument == "-p" || argument == "-P")
      return UsageError("a password is never taken from the command line, where other users can see it; "
                        "use --password-file FILE or the prompt");
    return UsageError("unknown option '" + argument + "'");
  }

  // The CRC-32 table of the stub's decoders and of the encryption, built once as the stub does.
  CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
  BuildCrcTable();

  if (command == "create") {
    if (operands.size() < 2) return UsageError("create needs OUT.exe and at least one PATH");
    std::vector<std::string> inputs(operands.begin() + 1, operands.end());
    return CreateCommand(operands[0], inputs, options);
  }
  if (command == "convert") {
    if (operands.size() != 2) return UsageError("convert needs OUT.exe and IN.zip");
    return ConvertCommand(operands[0], operands[1]);
  }
  if (operands.size() != 1) return UsageError(command + " needs one FILE.exe");
  if (command == "list") return ListCombinedFile(operands[0]);
  return TestCombinedFile(operands[0], "", options.PasswordFile, false, false) ? ExitSuccess : ExitFailure;
}
