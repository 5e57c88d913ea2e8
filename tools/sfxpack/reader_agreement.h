// The part of sfxpack test that looks past the stub's own reading: layouts that other ZIP readers could
// read otherwise than the stub does, though the stub's walk finds every entry sound.
#pragma once
#include <string>

// Checks the combined file open as ArchiveHandle, whose central directory ReadCentralDirectory found sound
// (CentralDirectory holds it), for what lets readers disagree: entries that overlap or run into the
// directory, end record signatures other than the one taken that readers could take instead, local headers
// that disagree with their records in what the stub's step does not compare, bytes that no entry, directory
// or end record covers, and local headers that no record names. Each is reported on standard error as an
// error (bytes between the stub and the first entry that hold no ZIP signature only as a warning). True
// when no error was reported.
bool CheckReaderAgreement(const std::string& path);
