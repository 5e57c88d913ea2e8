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
// A bit for each switch given (1 << Switch); SwitchUnknown's for an argument that names none. Not 0 when the
// command line holds any argument: only then does the exit code tell what happened.
extern uint32_t SwitchesGiven;
inline bool SwitchGiven(Switch which) { return (SwitchesGiven >> which) & 1; }
inline bool Silent() { return SwitchGiven(SwitchSilent); }

// /d: the destination as given (null without /d), at most 255 characters.
extern const wchar_t* DestinationSwitch;
// /p: the password as given (null without /p): the answer of a silent run to every password question (the
// dialog asks as always). It is taken in the ANSI code page, as the dialog takes what is typed; one longer
// than LongestPassword bytes is no password, never tried.
extern const wchar_t* PasswordSwitch;

// Reads the switches; false when the run is to show the list of switches and end: for /? or /h, and for a
// bad command line (exit code 3): an argument that is no switch, an unknown switch, a value missing or
// empty, or one of more than 255 characters. A value given to a switch that takes none is passed over.
bool ReadCommandLine();

// The overwrite mode (extraction.h) that the switches ask for: /o (also with /n), /n, or ConfirmOverwrite
// without either (SkipExisting in a silent run, which cannot ask).
uint8_t OverwriteSwitch();

// The exit code so far (extract/exit_codes.h): the boxes that the walk shows say what became of an extraction
// (NoteOutcome, for every box); ResetOutcome is called at the dialog's first activation and when an
// extraction starts.
void NoteOutcome(const char* text, const char* caption);
void ResetOutcome();
uint8_t RunExitCode();
