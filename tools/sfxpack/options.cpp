// The command line: the table of commands, the table of options, and what is made of them: the lookup of
// an argument, the message for an option that another command takes, the help, and the operand counts.
// A new option is a row of Options and a case of ApplyOption.
#include "options.h"

#include <cstdio>
#include <string>

#include "../../platform/platform.h"
#include "commands.h"
#include "messages.h"
#include "stub_bytes.h"

namespace {

// ---- The commands --------------------------------------------------------------------------------------

struct CommandRow {
  const char* Name;
  const char* Usage;
  const char* Summary;
  const char* Notes;      // what its own --help tells after the options
  bool WritesOutput;      // writes OUT.exe, its first operand: '-' is refused, and GeneralNotes concern it
  size_t Operands;        // how many operands it takes; with MoreOperands, at least that many
  bool MoreOperands;
  const char* Needs;      // what "NAME needs ..." says when the operands are not those
};

const CommandRow Commands[CommandCount] = {
    {"create", "sfxpack create [OPTIONS] OUT.exe PATH...", "pack files and folders, recursively, into OUT.exe",
     "A file is stored under its own name, a folder's contents below the folder's name; a folder\n"
     "given as DIR/. puts its contents at the top. Names are sorted. Passwords are at most 24\n"
     "printable ASCII characters. Each entry carries its file's time twice: in MS-DOS form, in\n"
     "local time, and in an extended timestamp field, in UTC, which the stub and other readers\n"
     "take on a system of any time zone. SOURCE_DATE_EPOCH (seconds since 1970) gives every entry\n"
     "that time, so that the same inputs give the same file (encryption headers are random).\n"
     "Links to files are followed; links to folders only when they stay inside the folder given\n"
     "(or with -L); a folder reached twice is packed once. Devices, FIFOs and sockets are skipped.\n",
     true, 2, true, "OUT.exe and at least one PATH"},
    {"convert", "sfxpack convert [OPTIONS] OUT.exe IN.zip",
     "turn a ZIP archive into OUT.exe, reusing its compressed data as it is",
     "The entries keep their order and their data; every local header is written anew from the\n"
     "central directory, with its sizes and CRC-32 and without a data descriptor. The archive's\n"
     "comment and the entries' times (also extended timestamp fields) are kept; what is dropped\n"
     "(other extra fields, entry comments, Unix permissions) is said in a note. Names are checked\n"
     "as the stub reads them, those without the UTF-8 mark in code page N (--code-page); a name of\n"
     "UTF-8 that the stub reads as UTF-8 because it was made on Unix is marked UTF-8.\n",
     true, 2, false, "OUT.exe and IN.zip"},
    {"list", "sfxpack list [OPTIONS] FILE.exe", "list the entries of FILE.exe as its stub sees them",
     "Size, packed size, saving, method, date and time, CRC-32 and name of each entry, as unzip -v\n"
     "shows them, and a totals line. Names are shown with '\\' as the stub writes them, those\n"
     "without the UTF-8 mark read in code page N (--code-page), which a line above the entries\n"
     "names when a name depends on it. With -q, the entry lines alone.\n",
     false, 1, false, "one FILE.exe"},
    {"test", "sfxpack test [OPTIONS] FILE.exe", "check every entry of FILE.exe with the stub's own decoders",
     "Every entry is decoded as the stub's walk meets it, and the walk must meet exactly the\n"
     "entries of the central directory, with the same names, flags, sizes and CRC-32; the first\n"
     "35328 bytes must be this sfxpack's stub, or a signed copy of it. A line for the stub and\n"
     "one per entry; with -q, the failures alone. After three wrong passwords at the prompt, no\n"
     "more are asked for, and the entries they did not open are reported untested.\n",
     false, 1, false, "one FILE.exe"},
};

const char* const GeneralNotes =
    "The written file replaces OUT.exe only when it has passed the stub's own check. OUT.exe may\n"
    "not be an input, a folder or '-' (there is no standard output: the file is checked first).\n"
    "Short options may be bundled (-e6, -qe). PATTERN takes '*', '?' and [...] as the shell does,\n"
    "'*' spanning '/' too; names are matched with '/' between folders (sfxpack.exe takes '\\' in\n"
    "a pattern for '/'). A pattern also leaves out a PATH given on the command line.\n";

const char* const ExitNotes =
    "Exit status: 0 success, 1 refused or failed, 2 a command line that cannot be used.\n";

// ---- The options ---------------------------------------------------------------------------------------

// What an option does, in ApplyOption.
enum OptionEffect {
  SetLevel, SetEncrypt, SetPasswordFile, SetFollow, SetSkipUnreadable, AddExclude, AddExcludeNoCase,
  SetCodePage, SetQuiet, SetVerbose, ShowHelp, ShowVersion,
};

// The commands an option belongs to, as bits.
const unsigned Create = 1u << CommandCreate, Convert = 1u << CommandConvert, List = 1u << CommandList,
               Test = 1u << CommandTest, Every = Create | Convert | List | Test;

struct OptionRow {
  const char* Letters;  // its short forms, one letter each ("" for none); where there are several (-0 ... -9),
                        // the letter is the value, and a run of them is one value
  const char* Long;     // its long form (null for none)
  const char* Value;    // the name of its value in the help ("N", "FILE"); null for an option without one
  const char* Needs;    // for a value: what "option '--name' needs ..." says when it is missing
  unsigned Commands;    // the commands that take it
  const char* Help;     // its help; for an option of every command, the line of that list
  const char* HelpOf[CommandCount];  // a command's own help line, where it differs (null: Help)
  OptionEffect Effect;
};

const OptionRow Options[] = {
    {"0123456789", "--level", "N", "a number from 0 to 9", Create,
     "deflate level; 0 stores everything (default 9)", {}, SetLevel},
    {"e", "--encrypt", nullptr, nullptr, Create,
     "encrypt every file; the password is asked for on the terminal", {}, SetEncrypt},
    {"", "--password-file", "FILE", "a file", Create | Test, nullptr,
     {"encrypt, with the password on the first line of FILE", nullptr, nullptr,
      "the password of encrypted entries (else asked on the terminal)"},
     SetPasswordFile},
    {"L", "--follow", nullptr, nullptr, Create, "follow links to folders outside the folders given, too", {},
     SetFollow},
    {"", "--skip-unreadable", nullptr, nullptr, Create,
     "leave out, with a warning, files that cannot be read (exit status 1)", {}, SetSkipUnreadable},
    {"", "--exclude", "PATTERN", "a pattern", Create | Convert,
     "leave out every name that the shell pattern matches, whole or in\n"
     "a run of its components ('*.o', '.git', 'docs/*.tmp'); repeatable",
     {}, AddExclude},
    {"", "--exclude-nocase", "PATTERN", "a pattern", Create | Convert,
     "the same, without regard to case ('*.TMP' takes a.tmp too)", {}, AddExcludeNoCase},
    {"", "--code-page", "N", "a code page number", Convert | List | Test,
     "read names without the UTF-8 mark in Windows code page N, as the\n"
     "stub does on a system of that page (default 1252, Western)",
     {}, SetCodePage},
    {"q", "--quiet", nullptr, nullptr, Every, "errors only: no warnings, progress or summary", {}, SetQuiet},
    {"v", "--verbose", nullptr, nullptr, Every, "more: see each command",
     {"a line for each entry as it is packed, and as it is checked",
      "a line for each entry as it is copied, and as it is checked",
      "also the flags (encrypted, descriptor, utf-8) and the header's offset",
      "the same as without it: a line per entry is the default"},
     SetVerbose},
    {"h", "--help", nullptr, nullptr, Every, "show this help", {}, ShowHelp},
    {"", "--version", nullptr, nullptr, Every, "show the version, and the stub's", {}, ShowVersion},
};

const char* const PasswordOnCommandLine =
    "a password is never taken from the command line, where other users can see it; use --password-file FILE "
    "or the prompt";

// ---- The help ------------------------------------------------------------------------------------------

// The help line of an option, as --help shows it: its forms (and value) in a column of 24, then its help
// (text, for one command or for every command); further lines of the help stand under the first.
std::string HelpLine(const OptionRow& option, const char* text) {
  std::string forms, letters = option.Letters;
  if (letters.size() == 1) forms = "-" + letters;
  if (letters.size() > 1) forms = "-" + letters.substr(0, 1) + " ... -" + letters.substr(letters.size() - 1);
  if (option.Long) forms += (forms.empty() ? "" : ", ") + std::string(option.Long);
  if (option.Value) forms += std::string(" ") + option.Value;
  std::string line = "  " + forms + std::string(forms.size() < 22 ? 22 - forms.size() : 0, ' ') + "  ";
  for (const char* c = text; *c; ++c) line += *c == '\n' ? "\n" + std::string(26, ' ') : std::string(1, *c);
  return line + "\n";
}

// The help text of an option for one command (CommandCount: in the list of every command's options).
const char* HelpText(const OptionRow& option, int command) {
  return command < CommandCount && option.HelpOf[command] ? option.HelpOf[command] : option.Help;
}

// The options that a command takes, each with its line for the command. With own alone, only those that
// are not every command's, or that say something of their own for it.
std::string OptionLines(int command, bool own) {
  std::string lines;
  for (const OptionRow& option : Options)
    if ((option.Commands & (1u << command)) && (!own || option.Commands != Every || option.HelpOf[command]))
      lines += HelpLine(option, HelpText(option, command));
  return lines;
}

void PrintUsageLines(std::FILE* stream) {
  for (const CommandRow& command : Commands)
    std::fprintf(stream, "%s%s\n", &command == Commands ? "Usage: " : "       ", command.Usage);
}

void PrintHelp() {
  PrintUsageLines(stdout);
  std::printf("\nMakes self-extracting archives for Windows (the extractor stub with a ZIP archive attached)\n"
              "that the stub is known to extract, and checks them.\n\nCommands:\n");
  for (const CommandRow& command : Commands) std::printf("  %-8s %s\n", command.Name, command.Summary);
  for (int command = 0; command < CommandCount; ++command)
    std::printf("\nOptions of %s:\n%s", Commands[command].Name, OptionLines(command, true).c_str());
  std::string every;
  for (const OptionRow& option : Options)
    if (option.Commands == Every) every += HelpLine(option, option.Help);
  std::printf("\nOptions of every command:\n%s\n%s'sfxpack COMMAND --help' tells more of one command.\n\n%s",
              every.c_str(), GeneralNotes, ExitNotes);
}

void PrintCommandHelp(PackerCommand command) {
  const CommandRow& row = Commands[command];
  std::printf("Usage: %s\n\nsfxpack %s: %s.\n\nOptions:\n%s\n%s", row.Usage, row.Name, row.Summary,
              OptionLines(command, false).c_str(), row.Notes);
  if (row.WritesOutput) std::printf("%s", GeneralNotes);
  std::printf("\n%s", ExitNotes);
}

// "sfxpack 1.0.0" and the version of the stub it carries.
void PrintVersion() {
  std::printf("sfxpack %s\nstub %s (%zu bytes)\n", SFXPACK_VERSION, StubVersionText().c_str(), StubBytesLength);
}

// A command line that cannot be used: the reason, the usage, where to find more; exit code 2.
int UsageError(const CommandRow* command, const std::string& text) {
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

// ---- Reading the options -------------------------------------------------------------------------------

// "create", "create and test": the commands of an option, for the message that it belongs to them.
std::string CommandNames(unsigned commands) {
  std::string names;
  int left = 0;
  for (int command = 0; command < CommandCount; ++command) left += (commands >> command) & 1;
  for (int command = 0; command < CommandCount; ++command) {
    if (!(commands & (1u << command))) continue;
    names += Commands[command].Name;
    --left;
    names += left > 1 ? ", " : left == 1 ? " and " : "";
  }
  return names;
}

// Does what the option asks, with its value (empty for an option without one). -1 when the command line
// goes on, else the exit code.
int ApplyOption(const OptionRow& option, const std::string& value, CommandLine& line) {
  PackOptions& options = line.Options;
  switch (option.Effect) {
    case SetLevel:
      if (value.size() != 1 || value[0] < '0' || value[0] > '9')
        return UsageError(&Commands[line.Command], "the level must be a number from 0 to 9, not '" + value + "'");
      options.Level = value[0] - '0';
      break;
    case SetEncrypt: options.Encrypt = true; break;
    case SetPasswordFile:
      options.PasswordFile = value;
      options.Encrypt = line.Command == CommandCreate;
      break;
    case SetFollow: options.Follow = true; break;
    case SetSkipUnreadable: options.SkipUnreadable = true; break;
    case AddExclude: AddExcludePattern(options.Excludes, value, false); break;
    case AddExcludeNoCase: AddExcludePattern(options.Excludes, value, true); break;
    case SetCodePage: {
      bool digits = !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
      unsigned long page = digits ? std::stoul(value) : 0;
      if (page == 0 || page > 65535)
        return UsageError(&Commands[line.Command], "the code page must be a number such as 1252 or 936, not '" +
                                                   value + "'");
      options.CodePage = static_cast<uint32_t>(page);
      break;
    }
    case SetQuiet: OutputLevel = QuietOutput; break;
    case SetVerbose: OutputLevel = VerboseOutput; break;
    case ShowHelp: PrintCommandHelp(line.Command); return ExitSuccess;
    case ShowVersion: PrintVersion(); return ExitSuccess;
  }
  return -1;
}

// The option named (as "-e" or "--encrypt") with its value: refused where the command does not take it,
// else done.
int TakeOption(const OptionRow& option, const std::string& named, const std::string& value, CommandLine& line) {
  if (!(option.Commands & (1u << line.Command)))
    return UsageError(&Commands[line.Command], "option '" + named + "' belongs to " + CommandNames(option.Commands));
  return ApplyOption(option, value, line);
}

// One argument of short options, one letter each, any number of them after one '-'.
int TakeShortOptions(const std::string& argument, CommandLine& line) {
  for (size_t k = 1; k < argument.size(); ++k) {
    char letter = argument[k];
    const OptionRow* found = nullptr;
    for (const OptionRow& option : Options)
      if (std::string(option.Letters).find(letter) != std::string::npos) found = &option;
    if (!found)
      return UsageError(&Commands[line.Command], letter == 'p' || letter == 'P' ? PasswordOnCommandLine
                                                 : "unknown option '-" + std::string(1, letter) + "'");
    std::string value;
    size_t letters = std::string(found->Letters).size();
    if (letters > 1) {
      // The letter is the value, and a run of the row's letters one value: -10 is no level 1 and level 0.
      size_t end = argument.find_first_not_of(found->Letters, k);
      value = argument.substr(k, end == std::string::npos ? std::string::npos : end - k);
    }
    int result = TakeOption(*found, "-" + std::string(1, letter), value, line);
    if (result >= 0) return result;
    if (!value.empty()) k += value.size() - 1;
  }
  return -1;
}

// One long option: "--name", "--name=value" or "--name value" (the next argument, at index + 1).
int TakeLongOption(const std::string& argument, int& index, int count, char** arguments, CommandLine& line) {
  for (const OptionRow& option : Options) {
    if (!option.Long) continue;
    std::string name = option.Long, value;
    if (argument == name) {
      if (option.Value) {
        if (index + 1 >= count)
          return UsageError(&Commands[line.Command], "option '" + name + "' needs " + option.Needs);
        value = arguments[++index];
      }
    } else if (option.Value && argument.compare(0, name.size() + 1, name + "=") == 0) {
      value = argument.substr(name.size() + 1);
    } else {
      continue;
    }
    return TakeOption(option, name, value, line);
  }
  return UsageError(&Commands[line.Command], argument.compare(0, 6, "--pass") == 0
                                                 ? PasswordOnCommandLine
                                                 : "unknown option '" + argument + "'");
}

}  // namespace

uint32_t NamesCodePage = DefaultCodePage;

int ReadCommandLine(int count, char** arguments, CommandLine& line) {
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
  int chosen = 0;
  while (chosen < CommandCount && name != Commands[chosen].Name) ++chosen;
  if (chosen == CommandCount) return UsageError(nullptr, "unknown command '" + name + "'");
  line.Command = static_cast<PackerCommand>(chosen);
  if (helpOfCommand) {
    PrintCommandHelp(line.Command);
    return ExitSuccess;
  }

  line.Options = {9, false, "", {}, false, false, DefaultCodePage};
  line.Operands.clear();
  bool optionsEnded = false;
  for (int i = 2; i < count; ++i) {
    std::string argument = arguments[i];
    int result = -1;
    if (optionsEnded || argument.size() < 2 || argument[0] != '-')
      line.Operands.push_back(argument);
    else if (argument == "--")
      optionsEnded = true;
    else if (argument[1] != '-')
      result = TakeShortOptions(argument, line);
    else
      result = TakeLongOption(argument, i, count, arguments, line);
    if (result >= 0) return result;
  }

  const CommandRow& command = Commands[line.Command];
  size_t given = line.Operands.size();
  if (command.MoreOperands ? given < command.Operands : given != command.Operands)
    return UsageError(&command, std::string(command.Name) + " needs " + command.Needs);
  if (command.WritesOutput && line.Operands[0] == "-")
    return UsageError(&command, "'-' cannot be OUT.exe: there is no standard output, since the written "
                                "file is checked before it replaces OUT.exe; give a file name");
  // Every name that the stub's rule reads in the code page is read in this one, in every command.
  if (!SetAnsiCodePage(line.Options.CodePage))
    return UsageError(&command, "code page " + std::to_string(line.Options.CodePage) +
                                " is not one that this system can convert from");
  NamesCodePage = line.Options.CodePage;
  return -1;
}
