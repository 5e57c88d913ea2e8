// The exit codes of a run given any switch: the one list of them, for the stub and for its documentation
// (README's table under "Unattended installs" is checked against the comments here, line for line, by
// tests/stub/check_exit_codes.py). A run given no argument ends with 0 whatever happened, as it always has.
#pragma once
#include <stdint.h>

enum ExitCode : uint8_t {
  ExitAllDone = 0,         // every entry extracted (or tested) and checked
  ExitNotAllDone = 1,      // some entries not extracted or failing (CRC, refused names, unsupported, wrong or missing password, stopped)
  ExitNoArchive = 2,       // no readable archive
  ExitBadCommandLine = 3,  // a bad command line
  ExitDestination = 4,     // the destination cannot be made or written
};
