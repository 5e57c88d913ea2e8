// sfxpack: makes self-extracting archives for Windows, the extractor stub with a ZIP archive attached that
// the stub can extract, and checks them. This file takes the command line (options.cpp reads it) and runs
// one command.
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "../../decode/crc.h"
#include "../../platform/platform.h"
#include "commands.h"
#include "host_files.h"
#include "messages.h"
#include "options.h"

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
  static CommandLine line;
  int status = ReadCommandLine(count, arguments, line);
  if (status >= 0) return status;

  // The CRC-32 table of the stub's decoders and of the encryption, built once as the stub does.
  CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
  BuildCrcTable();

  const std::vector<std::string>& operands = line.Operands;
  switch (line.Command) {
    case CommandCreate:
      return CreateCommand(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()), line.Options);
    case CommandConvert: return ConvertCommand(operands[0], operands[1], line.Options);
    case CommandList: return ListCombinedFile(operands[0], OutputLevel == VerboseOutput);
    case CommandTest:
    case CommandCount: break;
  }
  bool passed = TestCombinedFile(operands[0], "", line.Options.PasswordFile, false, OutputLevel == QuietOutput);
  return passed ? ExitSuccess : ExitFailure;
}
