// sfxpack list and sfxpack test: the combined file walked exactly as the stub walks it, with the stub's
// own archive reading and decoders built natively: local headers from StubLength on, sizes and CRC-32 from
// the local header, the walk ending at the first position without an entry signature. test also reads the
// central directory, as every other ZIP reader does, and checks that the walk meets exactly its entries.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../../archive/archive.h"
#include "../../decode/crypt.h"
#include "../../decode/inflate.h"
#include "../../decode/sink.h"
#include "../../extract/entry_data.h"
#include "../../text/path_text.h"
#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "packer.h"
#include "zip_directory.h"

namespace {

const char* const DataUnknownText =
    "the stub cannot tell where its data ends (its sizes follow it in a data descriptor, or are ZIP64 "
    "markers); its walk ends here";

// Opens the combined file as the stub's ArchiveHandle and seeks to its first header, and reads its central
// directory as ZIP readers find it (directoryFault says why there is none). False, with a message, for a
// file that cannot be read, a plain ZIP archive, or one where the stub would find nothing to walk.
bool OpenCombinedFile(const std::string& path, ZipDirectory& directory, std::string& directoryFault) {
  PathStatus status = StatusOf(path);
  if (!status.Exists || status.IsFolder) {
    ReportError(path, status.IsFolder ? "a folder, not a combined file"
                                      : std::string("cannot open the file: ") + std::strerror(status.Error));
    return false;
  }
  ArchiveHandle = OpenFileForReading(path.c_str());
  if (ArchiveHandle == NoFile) {
    ReportError(path, "cannot open the file: " + PlatformErrorText());
    return false;
  }
  std::FILE* file = OpenForReading(path);
  directoryFault = file ? "" : std::strerror(errno);
  if (file) {
    ReadZipDirectory(file, directory, directoryFault);
    std::fclose(file);
  }
  // An archive from its first byte, or one whose directory lies where the stub should stand, has no stub.
  uint32_t first = 0;
  bool plain = ReadFromFile(ArchiveHandle, &first, 4) == 4 &&
               (first == LocalHeaderSignature || first == EndRecordSignature);
  if (plain || (directoryFault.empty() && directory.Start < StubLength)) {
    ReportError(path, std::string(plain ? "a plain ZIP archive" : "a ZIP archive within the stub's first bytes") +
                ", not a combined file; make one with 'sfxpack convert OUT.exe " + path + "'");
    CloseFile(ArchiveHandle);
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

// A number in hexadecimal, with at least digits digits, as CRC-32 values and flags are usually shown.
std::string HexText(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// How the entry that the walk met as its index-th, its header at entryStart and the start of its stored name
// in nameBuffer, differs from the record at the same place in the central directory; an empty text when
// they agree in name, place, method, flags, sizes and CRC-32. Sizes and CRC-32 are not compared for an entry
// whose header does not carry them.
std::string DirectoryDifference(const ZipDirectory& directory, size_t index, const uint8_t* nameBuffer,
                                int32_t entryStart) {
  if (index >= directory.Records.size()) return "not in the central directory";
  const DirectoryRecord& record = directory.Records[index];
  std::string differences;
  auto differ = [&differences](const std::string& what) {
    differences += (differences.empty() ? "" : ", ") + what;
  };
  size_t held = LocalHeader.NameLength < NameBufferSize ? LocalHeader.NameLength : NameBufferSize;
  if (record.Name.size() != LocalHeader.NameLength ||
      record.Name.compare(0, held, reinterpret_cast<const char*>(nameBuffer), held) != 0)
    differ("the name '" + record.Name + "'");
  int64_t place = static_cast<int64_t>(record.HeaderOffset) + directory.Shift;
  if (place != entryStart) differ("its header at offset " + std::to_string(place));
  if (record.Method != LocalHeader.Method) differ("method " + std::to_string(record.Method));
  if (record.Flags != LocalHeader.Flags) differ("flags 0x" + HexText(record.Flags, 4));
  if (!EntryDataUnknown()) {
    if (record.CompressedSize != LocalHeader.CompressedSize)
      differ("compressed size " + std::to_string(record.CompressedSize));
    if (record.UncompressedSize != LocalHeader.UncompressedSize)
      differ("size " + std::to_string(record.UncompressedSize));
    if (record.Crc != LocalHeader.Crc) differ("CRC-32 " + HexText(record.Crc, 8));
  }
  return differences.empty() ? "" : "the central directory has " + differences;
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
  return CheckEntryPassword(block, password.data(), static_cast<int>(password.size()));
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
  InflateFault = InflateOk;
  bool passed = DecodeCurrentEntry();
  CloseFile(OutputHandle);
  OutputHandle = NoFile;
  if (passed) return true;
  const char* fault = LocalHeader.Method == MethodDeflated ? InflateFaultText(InflateFault) : nullptr;
  reason = std::string("CRC-32 mismatch") + (fault ? std::string(" (") + fault + ")" : "");
  return false;
}

}  // namespace

int ListCombinedFile(const std::string& path) {
  ZipDirectory directory;
  std::string directoryFault;
  if (!OpenCombinedFile(path, directory, directoryFault)) return ExitFailure;
  bool heading = OutputLevel != QuietOutput;
  uint8_t nameBuffer[NameBufferSize];
  static Text name;
  int entries = 0;
  uint64_t totalSize = 0;
  bool sound = true;
  if (heading) std::printf("%10s  %10s  %-9s  %s\n", "Size", "Packed", "Method", "Name");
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
      ReportError(name.Chars, DataUnknownText);
      sound = false;
      break;
    }
    SeekNextHeader(entryStart);
  }
  if (sound && !WalkEndedCleanly()) {
    ReportError(path, "the stub's walk ends before the central directory; entries after it are not seen");
    sound = false;
  }
  if (heading)
      std::printf("%10llu  %10s  %-9s  %d entr%s\n", static_cast<unsigned long long>(totalSize), "", "", entries,
                entries == 1 ? "y" : "ies");
  CloseFile(ArchiveHandle);
  return sound && entries > 0 ? ExitSuccess : ExitFailure;
}

bool TestCombinedFile(const std::string& path, std::string password, const std::string& passwordFile,
                      bool skipEncrypted, bool quiet) {
  ZipDirectory directory;
  std::string directoryFault;
  if (!OpenCombinedFile(path, directory, directoryFault)) return false;
  bool directoryRead = directoryFault.empty();
  if (!directoryRead) ReportError(path, "no central directory that ZIP readers can use: " + directoryFault);
  bool mayAsk = !skipEncrypted && password.empty() && passwordFile.empty() && CanAskPassword();
  if (!skipEncrypted && password.empty() && !passwordFile.empty() && !ReadPasswordFile(passwordFile, password)) {
    CloseFile(ArchiveHandle);
    return false;
  }
  uint8_t nameBuffer[NameBufferSize];
  static Text name;
  int tested = 0, failed = 0;
  size_t met = 0;  // entries that the walk met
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
    if (EntryDataUnknown()) {
      reason = DataUnknownText;
      endsWalk = true;
    } else if (NamePart(name).Length == 0) {
      skipped = true;  // a folder: the stub writes nothing for it
    } else if (!(reason = StubNameRefusal(name.Chars)).empty()) {
      reason = "the stub refuses the name: " + reason;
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
    // What the walk met must be what ZIP readers see, whatever the stub made of it.
    std::string difference = directoryRead ? DirectoryDifference(directory, met, nameBuffer, entryStart) : "";
    ++met;
    if (!difference.empty()) {
      reason += (reason.empty() ? "" : "; ") + difference;
      skipped = passed = false;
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
  if (walkComplete && !WalkEndedCleanly()) {
    ReportError(path, "the stub's walk ends before the central directory; entries after it are not seen");
    walkComplete = false;
  }
  CloseFile(ArchiveHandle);
  size_t unmet = directoryRead && met < directory.Records.size() ? directory.Records.size() - met : 0;
  if (unmet > 0)
    ReportError(path, "the stub's walk does not meet " + std::to_string(unmet) + (unmet == 1 ? " entry" : " entries") +
                " of the central directory, from '" + directory.Records[met].Name + "' on");
  if (tested == 0 && walkComplete && !skipEncrypted) {
    ReportError(path, "no entries to test: nothing is attached, or the stub cannot read it");
    return false;
  }
  bool sound = failed == 0 && walkComplete && directoryRead && unmet == 0;
  if (!quiet) {
    if (sound)
      std::printf("all %d entr%s passed\n", tested, tested == 1 ? "y" : "ies");
    else
      std::printf("%d of %d entr%s failed%s%s\n", failed, tested, tested == 1 ? "y" : "ies",
                  walkComplete ? "" : "; the stub's walk ends early",
                  directoryRead && unmet == 0 ? "" : "; the central directory does not match the walk");
  }
  return sound;
}
