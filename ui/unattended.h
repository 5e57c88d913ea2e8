// The program's switches, read from its own command line, and the exit code of a run given any of them.
// With no argument none of this changes anything: the dialog comes up as always and the code is 0.
#pragma once
#include <stdint.h>

#include "../extract/entry_data.h"

// The switches, in the order of their names in unattended.cpp (the two that take a value first): each is
// set when it was given. /s: no window and no box, every question answered by the switches. /t: a test
// (extraction.h's TestOnly). /flat: Restore directories off. /? or /h: the list of switches is all the run
// shows.
enum Switch {
  SwitchDestination, SwitchPassword, SwitchOverwrite, SwitchNever, SwitchSilent, SwitchTest, SwitchFlat,
  SwitchHelp, SwitchHelpToo, SwitchUnknown
};
extern bool Switches[SwitchUnknown + 1];
inline bool Silent() { return Switches[SwitchSilent]; }

// Whether the command line holds any argument at all; only then does the exit code tell what happened.
extern bool SwitchesGiven;
// /d: the destination as given (null without /d), at most 255 characters.
extern const wchar_t* DestinationSwitch;
// /p: the password in the system's ANSI code page, as the password dialog takes it, and whether it still
// waits to answer the first question (a silent run gives it to every one; without /p it is empty).
extern char PasswordSwitch[LongestPassword + 1];
extern int PasswordLength;
extern bool PasswordUnused;

// Reads the switches; false for a bad command line: an argument that is no switch, an unknown switch, a
// value missing, too long, or given to a switch that takes none, /o with /n.
bool ReadCommandLine();

// The overwrite mode (extraction.h) that the switches ask for: /o, /n, or ConfirmOverwrite without either
// (SkipExisting in a silent run, which cannot ask).
uint8_t OverwriteSwitch();

// The exit code so far: a box that the walk (or the start-up) shows says what it was about, and the verdict
// of an extraction says the rest. ResetOutcome starts an extraction's own count.
void NoteOutcome(const char* text, const char* caption);
void ResetOutcome();
uint8_t RunExitCode();
