// The packer's command line: its commands and its options, each a row of a table (options.cpp) from which
// the parsing, the "belongs to" messages and the help are made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "exclude.h"

// What the options ask of the commands: create takes the most; list and test the password file and the code page.
struct PackOptions {
  int Level;                 // 0 to 9; 0 stores everything
  bool Encrypt;              // traditional encryption of every file
  std::string PasswordFile;  // where the password comes from; empty: ask on the terminal
  ExcludePatterns Excludes;  // --exclude and --exclude-nocase
  bool Follow;               // -L: links to folders outside the folders given are followed too
  bool SkipUnreadable;       // files that cannot be read are left out with a warning, exit 1
  uint32_t CodePage;         // --code-page: the page in which names without the UTF-8 mark are read
};

// The code page that names without the UTF-8 mark are read in when --code-page does not give one:
// Windows-1252, the page of Western European and American systems.
const uint32_t DefaultCodePage = 1252;

// The code page of this run, once the command line is read (and SetAnsiCodePage has taken it).
extern uint32_t NamesCodePage;

enum PackerCommand { CommandCreate, CommandConvert, CommandList, CommandTest, CommandCount };

// A command line that names a command to run.
struct CommandLine {
  PackerCommand Command;
  std::vector<std::string> Operands;  // in order: OUT.exe first for create and convert
  PackOptions Options;
};

// Reads the command line into line. Help and the version are printed here, and a command line that cannot
// be used is reported with its command's usage; the result is then the exit code. -1: line is to be run.
int ReadCommandLine(int count, char** arguments, CommandLine& line);
