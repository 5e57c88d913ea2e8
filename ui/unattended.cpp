#include "unattended.h"

#include <windows.h>
#include <shellapi.h>

#include "../extract/exit_codes.h"
#include "../extract/extraction.h"
#include "../text/stub_texts.h"

bool Switches[SwitchUnknown + 1];
bool SwitchesGiven;
const wchar_t* DestinationSwitch;
char PasswordSwitch[LongestPassword + 1];
int PasswordLength;
bool PasswordUnused;
// The exit code so far (NoteOutcome).
static uint8_t Outcome;

// The names of the switches, each ended by a NUL, in the order of the enum Switch.
static const char SwitchNames[] = "d\0p\0o\0n\0s\0t\0flat\0?\0h";

// The switch named by the text from name to end, without regard to case (the names are lower-case ASCII,
// and setting bit 5 turns only an upper-case letter into its lower-case one among the characters that can
// match them).
__attribute__((noinline)) static int SwitchIndex(const wchar_t* name, const wchar_t* end) {
  const char* names = SwitchNames;
  int index = 0;
  for (; index < SwitchUnknown; ++index) {
    const wchar_t* at = name;
    while (at < end && (*at | 0x20) == *names) ++at, ++names;
    if (at == end && *names == 0) break;
    while (*names++) {
    }
  }
  return index;
}

// The command line as the system's rules split it (CommandLineToArgvW) but for one case: a quoted path that
// ends in a backslash ("C:\Target\"), where those rules take the backslash and the closing quote for a
// quote within the argument, which then runs on over the switches after it. A backslash before a quote that
// is followed by a blank or the end of the line is doubled first, so that the quote closes the argument and
// the backslash stays. (An even run of backslashes before a quote already closes it: nothing else changes.)
// The system's command line holds at most 32767 characters; each mend adds one to at least three.
static wchar_t MendedLine[32768 + 32768 / 3 + 1];

static wchar_t* MendCommandLine() {
  const wchar_t* from = GetCommandLineW();
  wchar_t* to = MendedLine;
  int backslashes = 0;
  for (wchar_t c; (c = *from++) != 0; *to++ = c) {
    if (c == '"' && (backslashes & 1) && (*from == ' ' || *from == '\t' || *from == 0)) *to++ = '\\';
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return MendedLine;
}

// The arguments not read yet, up to the end of the system's array.
static wchar_t** ArgumentAt;
static wchar_t** ArgumentsEnd;

// The next argument, or null after the last.
static const wchar_t* NextArgument() { return ArgumentAt < ArgumentsEnd ? *ArgumentAt++ : nullptr; }

// One switch, with its value for /d and /p (after ':' or '=', or the next argument); false when it is bad.
static bool ReadSwitch(const wchar_t* name) {
  if (*name != '/' && *name != '-') return false;
  const wchar_t* value = ++name;
  while (*value && *value != ':' && *value != '=') ++value;
  int index = SwitchIndex(name, value);
  Switches[index] = true;
  if (index > SwitchPassword) return *value == 0;  // no value for a switch that takes none
  value = *value ? value + 1 : NextArgument();
  if (!value || !*value) return false;
  if (index == SwitchPassword) {
    PasswordUnused = true;
    // The length without the NUL; -1 when it does not fit.
    PasswordLength =
        WideCharToMultiByte(CP_ACP, 0, value, -1, PasswordSwitch, sizeof PasswordSwitch, nullptr, nullptr) - 1;
    return PasswordLength > 0;
  }
  DestinationSwitch = value;
  // A longer path would not fit the path field, nor ExtractPath.
  int length = 0;
  while (value[length]) ++length;
  return length < ExtractPathSize;
}

bool ReadCommandLine() {
  Outcome = ExitNotAllDone;  // set here: the stub has no data section for initialised values
  int count = 0;
  // The arguments' block is never released: the program ends with them.
  ArgumentAt = CommandLineToArgvW(MendCommandLine(), &count);
  if (!ArgumentAt) return false;
  ArgumentsEnd = ArgumentAt + count;
  ++ArgumentAt;  // the program's own path
  bool good = true;
  while (const wchar_t* argument = NextArgument()) {
    SwitchesGiven = true;
    if (!ReadSwitch(argument)) good = false;
  }
  TestOnly = Switches[SwitchTest];
  return good && !Switches[SwitchUnknown] && !(Switches[SwitchOverwrite] && Switches[SwitchNever]);
}

uint8_t OverwriteSwitch() {
  return Switches[SwitchOverwrite]           ? OverwriteWithoutAsking
         : Switches[SwitchNever] || Silent() ? SkipExisting
                                             : ConfirmOverwrite;
}

// ---------------------------------------------------------------------------------------------------------
// The exit code. The boxes of a walk and of the start-up are the run's record: the verdict of an extraction
// ("Done" or not), a destination that takes no files, a disk that is full, an archive that cannot be read.
// Other boxes (a name refused, a method, a wrong password) are followed by the verdict, or end an extraction
// without one, which leaves the code at "not all done".

void NoteOutcome(const char* text, const char* caption) {
  if (caption == DoneCaption)
    Outcome = ExitAllDone;
  else if (caption == DiskFullCaption || text == ExtractPath)
    Outcome = ExitDestination;
  else if (caption == NoEntriesCaption || text == NoArchiveFound)
    Outcome = ExitNoArchive;
}

void ResetOutcome() { Outcome = ExitNotAllDone; }

uint8_t RunExitCode() { return SwitchesGiven ? Outcome : 0; }
