#include "unattended.h"

#include <windows.h>
#include <shellapi.h>

#include "../extract/exit_codes.h"
#include "../extract/extraction.h"
#include "../text/stub_texts.h"

uint32_t SwitchesGiven;
const wchar_t* DestinationSwitch;
const wchar_t* PasswordSwitch;
// The exit code so far (NoteOutcome), kept as its difference from ExitNoArchive (Stored): the zero that the
// stub's memory starts with (it has no data section for initialised values) is "no readable archive".
static uint8_t Outcome;
static constexpr uint8_t Stored(ExitCode code) { return code ^ ExitNoArchive; }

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

// The command line with one more backslash before every quote that ends an argument (a blank or the end
// follows it) after an odd number of backslashes: by the system's rules `"C:\Target\"` would be a quote
// within the argument, which then swallows the switches after it, and no path or password ends in a quote.
// So a quoted folder may end in one backslash or in two. Null when there is no memory for the copy.
static wchar_t* MendedCommandLine() {
  const wchar_t* line = GetCommandLineW();
  int length = 0;
  while (line[length]) ++length;
  wchar_t* mended = static_cast<wchar_t*>(AllocateMemory(4u * length + 2));  // room for twice the line
  if (!mended) return nullptr;
  wchar_t* out = mended;
  int backslashes = 0;
  for (const wchar_t* at = line;; ++at) {
    wchar_t c = *at;
    if (c == '"' && (backslashes & 1) && (at[1] == ' ' || at[1] == '\t' || at[1] == 0)) *out++ = '\\';
    backslashes = c == '\\' ? backslashes + 1 : 0;
    if ((*out++ = c) == 0) return mended;
  }
}

bool ReadCommandLine() {
  int count = 0;
  // The arguments' block is never released: the program ends with them. The first is the program's path.
  wchar_t* line = MendedCommandLine();
  wchar_t** argument = line ? CommandLineToArgvW(line, &count) : nullptr;
  wchar_t** end = argument ? argument + count : argument;  // none when there was no memory for them
  // Each argument sets the bit of its switch, or SwitchUnknown's when it is bad.
  unsigned given = 0;
  while (++argument < end) {
    const wchar_t* name = *argument;
    const wchar_t* value = name;
    int index = SwitchUnknown;
    if (*name == '/' || *name == '-') {
      while (*++value && *value != ':' && *value != '=') {
      }
      index = SwitchIndex(name + 1, value);
    }
    if (index <= SwitchPassword) {
      // The value after ':' or '=', or the next argument.
      if (*value)
        ++value;
      else if (argument + 1 < end)
        value = *++argument;
      int length = 0;
      while (value[length]) ++length;
      // None, an empty one, or one that would not fit the path field, nor ExtractPath.
      if (length == 0 || length >= ExtractPathSize)
        index = SwitchUnknown;
      else if (index == SwitchPassword)
        PasswordSwitch = value;
      else
        DestinationSwitch = value;
    }
    given |= 1u << index;
  }
  SwitchesGiven = given;
  TestOnly = static_cast<uint8_t>(given & 1u << SwitchTest);
  PassOverLockedEntries = static_cast<uint8_t>(given & 1u << SwitchSilent);
  if (given & 1u << SwitchUnknown) {
    Outcome = Stored(ExitBadCommandLine);
    return false;
  }
  if (!(given & (1u << SwitchHelp | 1u << SwitchHelpToo))) return true;
  Outcome = Stored(ExitAllDone);
  return false;
}

uint8_t OverwriteSwitch() {
  return SwitchGiven(SwitchOverwrite)           ? OverwriteWithoutAsking
         : SwitchGiven(SwitchNever) || Silent() ? SkipExisting
                                             : ConfirmOverwrite;
}

// ---------------------------------------------------------------------------------------------------------
// The exit code: "no readable archive" until the dialog's first activation (the stub found no archive, or
// could not open its own file), then "not all done", back to "no readable archive" when the listing finds
// no entry it can read ("Can't read archive header"), and "not all done" again at the start of every
// extraction, until its verdict says "Done". A box of an extraction that says its destination takes no files
// (its text is the destination itself), or that the disk is full, makes it "destination", which the verdict
// after it leaves. The other boxes (a name refused, a method, a wrong password) are followed by the verdict,
// or end an extraction without one.

void NoteOutcome(const char* text, const char* caption) {
  uint8_t code = Outcome;
  // No entry that can be read, or an archive refused whole.
  if (caption == NoEntriesCaption || text == ArchiveDamaged || text == LargeArchive) code = Stored(ExitNoArchive);
  if (caption == DiskFullCaption || text == ExtractPath) code = Stored(ExitDestination);
  if (caption == DoneCaption) code = Stored(ExitAllDone);
  Outcome = code;
}

void ResetOutcome() { Outcome = Stored(ExitNotAllDone); }

uint8_t RunExitCode() { return SwitchesGiven ? Outcome ^ ExitNoArchive : 0; }
