// sfxpack: makes self-extracting archives for Windows, the extractor stub with a ZIP archive attached that
// the stub can extract, and checks them. This file reads the command line and runs one command.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "../../decode/crc.h"
#include "../../platform/platform.h"
#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "packer.h"
#include "stub_bytes.h"

namespace {

// "sfxpack 1.0.0" and the version of the stub it carries.
void PrintVersion() {
  std::printf("sfxpack %s\nstub %s (%zu bytes)\n", SFXPACK_VERSION, StubVersionText().c_str(), StubBytesLength);
}

// What --help tells of one command: its usage, what it does, its own options and notes.
struct CommandHelp {
  const char* Name;
  const char* Usage;
  const char* Summary;
  const char* Options;
  const char* Notes;
  const char* Verbose;  // what -v does for this command
};

const char* const ExcludeOption =
    "  --exclude PATTERN       leave out every name that the shell pattern matches, whole or in\n"
    "                          a run of its components ('*.o', '.git', 'docs/*.tmp'); repeatable\n"
    "  --exclude-nocase PATTERN  the same, without regard to case ('*.TMP' takes a.tmp too)\n";

const CommandHelp Commands[] = {
    {"create", "sfxpack create [OPTIONS] OUT.exe PATH...", "pack files and folders, recursively, into OUT.exe",
     "  -0 ... -9, --level N    deflate level; 0 stores everything (default 9)\n"
     "  -e, --encrypt           encrypt every file; the password is asked for on the terminal\n"
     "  --password-file FILE    encrypt, with the password on the first line of FILE\n"
     "  -L, --follow            follow links to folders outside the folders given, too\n"
     "  --skip-unreadable       leave out, with a warning, files that cannot be read (exit status 1)\n",
     "A file is stored under its own name, a folder's contents below the folder's name; a folder\n"
     "given as DIR/. puts its contents at the top. Names are sorted. Passwords are at most 24\n"
     "printable ASCII characters. SOURCE_DATE_EPOCH (seconds since 1970) gives every entry that\n"
     "time, so that the same inputs give the same file (encryption headers are random, though).\n"
     "Links to files are followed; links to folders only when they stay inside the folder given\n"
     "(or with -L); a folder reached twice is packed once. Devices, FIFOs and sockets are skipped.\n",
     "  -v, --verbose           a line for each entry as it is packed, and as it is checked\n"},
    {"convert", "sfxpack convert [OPTIONS] OUT.exe IN.zip",
     "turn a ZIP archive into OUT.exe, reusing its compressed data as it is", "",
     "The entries keep their order and their data; every local header is written anew from the\n"
     "central directory, with its sizes and CRC-32 and without a data descriptor. The archive's\n"
     "comment and the entries' times (also extended timestamp fields) are kept; what is dropped\n"
     "(other extra fields, entry comments, Unix permissions) is said in a note.\n",
     "  -v, --verbose           a line for each entry as it is copied, and as it is checked\n"},
    {"list", "sfxpack list [OPTIONS] FILE.exe", "list the entries of FILE.exe as its stub sees them", "",
     "Size, packed size, saving, method, date and time, CRC-32 and name of each entry, as unzip -v\n"
     "shows them, and a totals line. Names are shown with '\\' as the stub writes them. With -q,\n"
     "the entry lines alone.\n",
     "  -v, --verbose           also the flags (encrypted, descriptor, utf-8) and the header's offset\n"},
    {"test", "sfxpack test [OPTIONS] FILE.exe", "check every entry of FILE.exe with the stub's own decoders",
     "  --password-file FILE    the password of encrypted entries (else asked on the terminal)\n",
     "Every entry is decoded as the stub's walk meets it, and the walk must meet exactly the\n"
     "entries of the central directory, with the same names, flags, sizes and CRC-32; the first\n"
     "35328 bytes must be this sfxpack's stub, or a signed copy of it. A line for the stub and\n"
     "one per entry; with -q, the failures alone. After three wrong passwords at the prompt, no\n"
     "more are asked for, and the entries they did not open are reported untested.\n",
     "  -v, --verbose           the same as without it: a line per entry is the default\n"},
};

const char* const CommonOptions =
    "  -q, --quiet             errors only: no warnings, progress or summary\n"
    "  -v, --verbose           more: see each command\n"
    "  -h, --help              show this help\n"
    "  --version               show the version, and the stub's\n";

// The common options for one command, with its own line for -v.
std::string CommonOptionsOf(const CommandHelp& command) {
  std::string text = CommonOptions;
  size_t start = text.find("  -v, --verbose"), end = text.find('\n', start) + 1;
  return text.replace(start, end - start, command.Verbose);
}

const char* const GeneralNotes =
    "The written file replaces OUT.exe only when it has passed the stub's own check. OUT.exe may\n"
    "not be an input, a folder or '-' (there is no standard output: the file is checked first).\n"
    "Short options may be bundled (-e6, -qe). PATTERN takes '*', '?' and [...] as the shell does,\n"
    "'*' spanning '/' too; names are matched with '/' between folders (sfxpack.exe takes '\\' in\n"
    "a pattern for '/'). A pattern also leaves out a PATH given on the command line.\n";

const char* const ExitNotes =
    "Exit status: 0 success, 1 refused or failed, 2 a command line that cannot be used.\n";

bool TakesExclude(const CommandHelp& command) {
  return std::strcmp(command.Name, "create") == 0 || std::strcmp(command.Name, "convert") == 0;
}

void PrintUsageLines(std::FILE* stream) {
  for (const CommandHelp& command : Commands)
    std::fprintf(stream, "%s%s\n", &command == Commands ? "Usage: " : "       ", command.Usage);
}

void PrintHelp() {
  PrintUsageLines(stdout);
  std::printf("\nMakes self-extracting archives for Windows (the extractor stub with a ZIP archive attached)\n"
              "that the stub is known to extract, and checks them.\n\nCommands:\n");
  for (const CommandHelp& command : Commands) std::printf("  %-8s %s\n", command.Name, command.Summary);
  for (const CommandHelp& command : Commands)
    std::printf("\nOptions of %s:\n%s%s%s", command.Name, command.Options, TakesExclude(command) ? ExcludeOption : "",
                command.Verbose);
  std::printf("\nOptions of every command:\n%s\n%s'sfxpack COMMAND --help' tells more of one command.\n\n%s",
              CommonOptions, GeneralNotes, ExitNotes);
}

void PrintCommandHelp(const CommandHelp& command) {
  std::printf("Usage: %s\n\nsfxpack %s: %s.\n\nOptions:\n%s%s%s\n%s", command.Usage, command.Name,
              command.Summary, command.Options, TakesExclude(command) ? ExcludeOption : "",
              CommonOptionsOf(command).c_str(), command.Notes);
  if (TakesExclude(command)) std::printf("%s", GeneralNotes);
  std::printf("\n%s", ExitNotes);
}

// A command line that cannot be used: the reason, the usage, where to find more; exit code 2.
int UsageError(const CommandHelp* command, const std::string& text) {
  ReportError("", text);
  if (command) {
    std::fprintf(stderr, "Usage: %s\nTry 'sfxpack %s --help' for more information.\n", command->Usage,
                 command->Name);
  } else {
    PrintUsageLines(stderr);
    std::fprintf(stderr, "Try 'sfxpack --help' for more information.\n");
  }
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

// An --exclude pattern in the form that IsExcluded matches: '/' between folders, no final '/'.
std::string ExcludePattern(std::string pattern) {
#ifdef _WIN32
  for (char& c : pattern)
    if (c == '\\') c = '/';
#endif
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  return pattern;
}

const char* const PasswordOnCommandLine =
    "a password is never taken from the command line, where other users can see it; use --password-file FILE "
    "or the prompt";

}  // namespace

int main(int count, char** arguments) {
#ifdef _WIN32
  // The arguments as the system holds them, in wide text, as UTF-8 (the ANSI ones lose every character
  // beyond the code page); the console shows UTF-8 output as the characters it stands for.
  int wideCount = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  static std::vector<std::string> utf8;
  static std::vector<char*> pointers;
  for (int i = 0; wide && i < wideCount; ++i) utf8.push_back(Utf8(wide[i]));
  for (std::string& argument : utf8) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  if (wide) {
    count = wideCount;
    arguments = pointers.data();
    LocalFree(wide);
  }
  SetConsoleOutputCP(CP_UTF8);
#endif
  if (count < 2) return UsageError(nullptr, "no command given");
  std::string name = arguments[1];
  bool helpOfCommand = name == "help" && count > 2;  // "sfxpack help create", as "create --help"
  if (helpOfCommand) {
    name = arguments[2];
  } else if (name == "-h" || name == "--help" || name == "help") {
    PrintHelp();
    return ExitSuccess;
  }
  if (name == "--version") {
    PrintVersion();
    return ExitSuccess;
  }
  const CommandHelp* command = nullptr;
  for (const CommandHelp& each : Commands)
    if (name == each.Name) command = &each;
  if (!command) return UsageError(nullptr, "unknown command '" + name + "'");
  if (helpOfCommand) {
    PrintCommandHelp(*command);
    return ExitSuccess;
  }
  bool creates = name == "create";
  const std::string belongsToCreate = "' belongs to create";

  PackOptions options = {9, false, "", {}, {}, false, false};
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
    if (argument[1] != '-') {
      // Short options, one letter each, any number of them after one '-'.
      for (size_t k = 1; k < argument.size(); ++k) {
        char letter = argument[k];
        std::string option = std::string("-") + letter;
        if (letter == 'h') {
          PrintCommandHelp(*command);
          return ExitSuccess;
        } else if (letter == 'q') {
          OutputLevel = QuietOutput;
        } else if (letter == 'v') {
          OutputLevel = VerboseOutput;
        } else if (letter == 'e' || letter == 'L' || (letter >= '0' && letter <= '9')) {
          if (!creates) return UsageError(command, "option '" + option + belongsToCreate);
          // -10 is no level: a digit after a digit is refused, not taken for the last one.
          if (k > 1 && letter >= '0' && letter <= '9' && argument[k - 1] >= '0' && argument[k - 1] <= '9')
            return UsageError(command, "the level must be a number from 0 to 9, not '" +
                              argument.substr(k - 1, argument.find_first_not_of("0123456789", k - 1) - (k - 1)) + "'");
          if (letter == 'e')
            options.Encrypt = true;
          else if (letter == 'L')
            options.Follow = true;
          else
            options.Level = letter - '0';
        } else if (letter == 'p' || letter == 'P') {
          return UsageError(command, PasswordOnCommandLine);
        } else {
          return UsageError(command, "unknown option '" + option + "'");
        }
      }
      continue;
    }
    if (argument == "--help") {
      PrintCommandHelp(*command);
      return ExitSuccess;
    }
    if (argument == "--version") {
      PrintVersion();
      return ExitSuccess;
    }
    if (argument == "--follow" || argument == "--skip-unreadable") {
      if (!creates) return UsageError(command, "option '" + argument + belongsToCreate);
      (argument == "--follow" ? options.Follow : options.SkipUnreadable) = true;
      continue;
    }
    if (argument == "--quiet" || argument == "--verbose") {
      OutputLevel = argument == "--quiet" ? QuietOutput : VerboseOutput;
      continue;
    }
    if (argument == "--encrypt") {
      if (!creates) return UsageError(command, "option '" + argument + belongsToCreate);
      options.Encrypt = true;
      continue;
    }
    std::string value;
    bool matched = false;
    if (!TakeValue(argument, "--password-file", i, count, arguments, value, matched))
      return UsageError(command, "option '--password-file' needs a file");
    if (matched) {
      if (!creates && name != "test")
        return UsageError(command, "option '--password-file' belongs to create and test");
      options.PasswordFile = value;
      options.Encrypt = creates;
      continue;
    }
    for (const char* exclude : {"--exclude", "--exclude-nocase"}) {
      if (!TakeValue(argument, exclude, i, count, arguments, value, matched))
        return UsageError(command, std::string("option '") + exclude + "' needs a pattern");
      if (!matched) continue;
      if (!TakesExclude(*command))
        return UsageError(command, std::string("option '") + exclude + "' belongs to create and convert");
      if (exclude[9])
        options.ExcludesNoCase.push_back(UpperCaseAscii(ExcludePattern(value)));
      else
        options.Excludes.push_back(ExcludePattern(value));
      break;
    }
    if (matched) continue;
    if (!TakeValue(argument, "--level", i, count, arguments, value, matched))
      return UsageError(command, "option '--level' needs a number from 0 to 9");
    if (matched) {
      if (!creates) return UsageError(command, "option '--level" + belongsToCreate);
      if (value.size() != 1 || value[0] < '0' || value[0] > '9')
        return UsageError(command, "the level must be a number from 0 to 9, not '" + value + "'");
      options.Level = value[0] - '0';
      continue;
    }
    if (argument.compare(0, 6, "--pass") == 0) return UsageError(command, PasswordOnCommandLine);
    return UsageError(command, "unknown option '" + argument + "'");
  }

  if (TakesExclude(*command)) {
    if (operands.size() < 2 || (!creates && operands.size() != 2))
      return UsageError(command, creates ? "create needs OUT.exe and at least one PATH"
                                         : "convert needs OUT.exe and IN.zip");
    if (operands[0] == "-")
      return UsageError(command, "'-' cannot be OUT.exe: there is no standard output, since the written "
                                 "file is checked before it replaces OUT.exe; give a file name");
  } else if (operands.size() != 1) {
    return UsageError(command, name + " needs one FILE.exe");
  }

  // The CRC-32 table of the stub's decoders and of the encryption, built once as the stub does.
  CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
  BuildCrcTable();

  if (creates) {
    std::vector<std::string> inputs(operands.begin() + 1, operands.end());
    return CreateCommand(operands[0], inputs, options);
  }
  if (name == "convert") return ConvertCommand(operands[0], operands[1], options);
  if (name == "list") return ListCombinedFile(operands[0], OutputLevel == VerboseOutput);
  bool passed = TestCombinedFile(operands[0], "", options.PasswordFile, false, OutputLevel == QuietOutput);
  return passed ? ExitSuccess : ExitFailure;
}
