// sfxpack list and sfxpack test: the combined file walked exactly as the stub walks it, with the stub's
// own archive reading and decoders built natively: local headers only, from StubLength on, sizes and
// CRC-32 from the local header, the walk ending at the first position without an entry signature.
#include <cstdio>
#include <cstring>

#include "../../archive/archive.h"
#include "../../decode/crypt.h"
#include "../../decode/inflate.h"
#include "../../decode/sink.h"
#include "../../extract/path_text.h"
#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "packer.h"

namespace {


// Opens the combined file as the stub's ArchiveHandle and seeks to its first header; false, with a
// message, where the stub would find nothing to walk.
bool OpenCombinedFile(const std::string& path) {
  ArchiveHandle = OpenFileForReading(path.c_str());
  if (ArchiveHandle == NoFile) {
    ReportError(path, "cannot open the file");
    return false;
  }
  int32_t size = FileSize(ArchiveHandle);
  if (size >= 0 && size <= StubLength) {
    ReportError(path, size == StubLength ? "the stub alone: no archive is attached"
                                         : "shorter than the stub: not a combined file");
    CloseFile(ArchiveHandle);
    return false;
  }
  SeekArchive(StubLength);
  if (LastSeekPosition < 0) {
    ReportError(path, "Error finding attached archive.");
    CloseFile(ArchiveHandle);
    return false;
  }
  return true;
}

// Whether the position where the walk ended holds what ends a sound archive: the central directory, the
// end record or the end of the file. Anything else means entries that the stub does not see.
bool WalkEndedCleanly(int32_t position) {
  if (position < 0) return false;
  SeekArchive(position);
  uint32_t signature = 0;
  int32_t got = ReadFromFile(ArchiveHandle, &signature, 4);
  return got == 0 || (got == 4 && (signature == CentralHeaderSignature || signature == EndRecordSignature));
}

std::string MethodText(uint16_t method) {
  if (method == MethodStored) return "stored";
  if (method == MethodDeflated) return "deflated";
  return "method " + std::to_string(method);
}

const char* InflateFaultText(int fault) {
  switch (fault) {
    case InflateNoMemory: return "out of memory";
    case InflateBadBlockType: return "a block of type 3";
    case InflateBadStoredLength: return "a stored block whose lengths disagree";
    case InflateBadCodeLengths: return "a bad code-length code";
    case InflateBadRepeat: return "a code-length repeat past the end";
    case InflateBadLiteralCode: return "a bad literal/length code";
    case InflateBadDistanceCode: return "a bad distance code";
    case InflateInvalidCode: return "an invalid code";
    case InflateDistanceTooFar: return "a distance too far back";
    case InflateInputEnded: return "the data ends inside the stream";
    default: return nullptr;
  }
}

// The check of the encryption header in block (its bytes 12 to 23) against one password.
bool CheckPassword(uint8_t* block, const std::string& password) {
  return CheckEncryptionHeader(block, EncryptionHeaderLength, LocalHeader.Flags, password.data(),
                               static_cast<int>(password.size()), LocalHeader.Time, LocalHeader.Crc);
}

// The stub's password step for the current entry, whose 12-byte encryption header is next in the file:
// true when a password passes the check, which leaves the keys primed for the data. remembered is tried
// first; then, when allowed, up to three passwords asked on the terminal, the last typed being remembered.
bool PassPasswordStep(std::string& remembered, bool mayAsk, const std::string& name, std::string& reason) {
  uint8_t block[2 * EncryptionHeaderLength];
  if (ReadFromFile(ArchiveHandle, block, EncryptionHeaderLength) != EncryptionHeaderLength) {
    reason = "the file ends inside its encryption header";
    return false;
  }
  CopyBytes(block + EncryptionHeaderLength, block, EncryptionHeaderLength);
  if (!remembered.empty() && CheckPassword(block, remembered)) return true;
  if (!mayAsk) {
    reason = remembered.empty() ? "encrypted, and no password was given (--password-file FILE)"
                                : "the password does not open it";
    return false;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string typed;
    if (!AskPassword("Password for " + name + ": ", typed)) {
      reason = "encrypted, and no password was given";
      return false;
    }
    remembered = typed;
    if (CheckPassword(block, remembered)) return true;
  }
  reason = "the password does not open it";
  return false;
}

// Decodes the current entry's data (ArchiveHandle at its first byte) into the null device, as extraction
// does, and tells whether the CRC-32 of the output matches the header's.
bool DecodeToNull(std::string& reason) {
  OutputHandle = CreateFileForWriting(NullDevicePath());
  if (OutputHandle == NoFile) {
    reason = "cannot open the null device";
    return false;
  }
  RunningCrc = 0xFFFFFFFF;
  bool encrypted = (LocalHeader.Flags & FlagEncrypted) != 0;
  if (encrypted)
    InputRemaining = static_cast<int32_t>(LocalHeader.CompressedSize - EncryptionHeaderLength);
  else if (LocalHeader.Method == MethodStored)
    InputRemaining = static_cast<int32_t>(LocalHeader.UncompressedSize);
  else
    InputRemaining = static_cast<int32_t>(LocalHeader.CompressedSize);
  InflateFault = InflateOk;
  if (LocalHeader.Method == MethodStored)
    CopyStored();
  else
    Inflate();
  CloseFile(OutputHandle);
  OutputHandle = NoFile;
  if (~RunningCrc == LocalHeader.Crc) return true;
  const char* fault = LocalHeader.Method == MethodDeflated ? InflateFaultText(InflateFault) : nullptr;
  reason = std::string("CRC-32 mismatch") + (fault ? std::string(" (") + fault + ")" : "");
  return false;
}

}  // namespace

int ListCombinedFile(const std::string& path) {
  if (!OpenCombinedFile(path)) return ExitFailure;
  uint8_t nameBuffer[NameBufferSize];
  static Text name;
  int entries = 0;
  uint64_t totalSize = 0;
  bool sound = true;
  std::printf("%10s  %10s  %-9s  %s\n", "Size", "Packed", "Method", "Name");
  while (ReadLocalHeader()) {
    int32_t entryStart = LastSeekPosition;
    if (!ReadEntryName(nameBuffer, name)) {
      ReportError(path, "Error retreiving filename. (entry at offset " + std::to_string(entryStart) +
                  "): an empty or overlong name ends the stub's walk");
      sound = false;
      break;
    }
    bool folder = NamePart(name).Length == 0;
    bool encrypted = (LocalHeader.Flags & FlagEncrypted) != 0;
    std::printf("%10u  %10u  %-9s  %s%s\n", LocalHeader.UncompressedSize, LocalHeader.CompressedSize,
                folder ? "folder" : MethodText(LocalHeader.Method).c_str(), name.Chars,
                encrypted ? "  (encrypted)" : "");
    ++entries;
    totalSize += LocalHeader.UncompressedSize;
    if (EntryDataUnknown()) {
      ReportError(name.Chars, "its sizes follow its data; the stub cannot find the next entry");
      sound = false;
      break;
    }
    SeekNextHeader(entryStart);
  }
  if (sound && !WalkEndedCleanly(LastSeekPosition)) {
    ReportWarning(path, "the stub's walk ends before the central directory; entries after it are not seen");
    sound = false;
  }
  std::printf("%10llu  %10s  %-9s  %d entr%s\n", static_cast<unsigned long long>(totalSize), "", "", entries,
              entries == 1 ? "y" : "ies");
  CloseFile(ArchiveHandle);
  return sound && entries > 0 ? ExitSuccess : ExitFailure;
}

bool TestCombinedFile(const std::string& path, std::string password, const std::string& passwordFile,
                      bool skipEncrypted, bool quiet) {
  if (!OpenCombinedFile(path)) return false;
  bool mayAsk = !skipEncrypted && password.empty() && passwordFile.empty() && CanAskPassword();
  if (!skipEncrypted && password.empty() && !passwordFile.empty() && !ReadPasswordFile(passwordFile, password)) {
    CloseFile(ArchiveHandle);
    return false;
  }
  uint8_t nameBuffer[NameBufferSize];
  static Text name;
  int tested = 0, failed = 0;
  bool walkComplete = true;
  StartProgress("testing", FileSize(ArchiveHandle));
  while (ReadLocalHeader()) {
    int32_t entryStart = LastSeekPosition;
    if (!ReadEntryName(nameBuffer, name)) {
      ReportError(path, "Error retreiving filename. (entry at offset " + std::to_string(entryStart) +
                  "): an empty or overlong name ends the stub's walk");
      walkComplete = false;
      break;
    }
    std::string reason;
    bool endsWalk = false, skipped = false, passed = false;
    if (NamePart(name).Length == 0) {
      skipped = true;  // a folder: the stub writes nothing for it
    } else if (!(reason = StubNameRefusal(name.Chars)).empty()) {
      reason = "the stub refuses the name: " + reason;
    } else if (EntryDataUnknown()) {
      reason = "its sizes follow its data in a data descriptor, which the stub does not read";
      endsWalk = true;
    } else if (LocalHeader.Method != MethodStored && LocalHeader.Method != MethodDeflated) {
      reason = "Unsupported compression method " + std::to_string(LocalHeader.Method);
      endsWalk = true;
    } else if ((LocalHeader.Flags & FlagEncrypted) && skipEncrypted) {
      skipped = true;
    } else {
      SeekArchive(DataOffset(entryStart));
      bool opened = true;
      if (LocalHeader.Flags & FlagEncrypted) {
        if (LocalHeader.CompressedSize < static_cast<uint32_t>(EncryptionHeaderLength)) {
          reason = "encrypted, but shorter than its encryption header";
          opened = false;
        } else {
          EndProgress();
          opened = PassPasswordStep(password, mayAsk, name.Chars, reason);
        }
      }
      passed = opened && DecodeToNull(reason);
    }
    if (!skipped) {
      ++tested;
      if (!passed) ++failed;
      if (!passed && quiet) ReportError(name.Chars, reason);
      if (!quiet) std::printf(passed ? "ok      %s\n" : "FAILED  %s: %s\n", name.Chars, reason.c_str());
    }
    AdvanceProgress(LocalHeader.CompressedSize);
    if (endsWalk) {
      walkComplete = false;
      break;
    }
    SeekNextHeader(entryStart);
  }
  EndProgress();
  if (walkComplete && !WalkEndedCleanly(LastSeekPosition)) {
    ReportError(path, "the stub's walk ends before the central directory; entries after it are not seen");
    walkComplete = false;
  }
  CloseFile(ArchiveHandle);
  if (tested == 0 && walkComplete && !skipEncrypted) {
    ReportError(path, "no entries to test: nothing is attached, or the stub cannot read it");
    return false;
  }
  if (!quiet) {
    if (failed == 0 && walkComplete)
      std::printf("all %d entr%s passed\n", tested, tested == 1 ? "y" : "ies");
    else
      std::printf("%d of %d entr%s failed%s\n", failed, tested, tested == 1 ? "y" : "ies",
                  walkComplete ? "" : "; the stub's walk ends early");
  }
  return failed == 0 && walkComplete;
}
