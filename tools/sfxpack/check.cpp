// sfxpack list and sfxpack test: the combined file walked exactly as the stub walks it, with the stub's
// own archive reading, walk step and decoders built natively: led by the central directory where it is
// sound, each local header matched to its record; by the local headers from StubLength on where the file
// holds no end record, which test fails, as other ZIP readers could not open the file; not at all where the
// stub refuses the archive.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "../../archive/archive.h"
#include "../../decode/crypt.h"
#include "../../decode/inflate.h"
#include "../../decode/sink.h"
#include "../../extract/entry_data.h"
#include "../../extract/entry_name.h"
#include "../../text/path_text.h"
#include "../../text/stub_texts.h"
#include "commands.h"
#include "entry_checks.h"
#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "password.h"
#include "reader_agreement.h"
#include "stub_bytes.h"
#include "zip_directory.h"

namespace {

const char* const DataUnknownText =
    "the stub cannot tell where its data ends (its sizes follow it in a data descriptor, or are ZIP64 "
    "markers); its walk ends here";

void CloseCombinedFile() {
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
}

// Opens the combined file as the stub's ArchiveHandle and reads its central directory as the stub finds it
// (directory says how that went), ready for the walk's first step. False, with a message, for a file that
// cannot be read, a plain ZIP archive, an archive that the stub refuses, or one where the stub would find
// nothing to walk.
bool OpenCombinedFile(const std::string& path, DirectoryState& directory) {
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
  // An archive from its first byte, or one whose directory lies where the stub should stand, has no stub.
  bool early = ReadCentralDirectory(0) == DirectorySound && CentralDirectoryStart < StubLength;
  uint32_t first = 0;
  SeekArchive(0);
  bool plain = ReadFromFile(ArchiveHandle, &first, 4) == 4 &&
               (first == LocalHeaderSignature || first == EndRecordSignature);
  if (plain || early) {
    ReportError(path, std::string(plain ? "a plain ZIP archive" : "a ZIP archive within the stub's first bytes") +
                ", not a combined file; make one with 'sfxpack convert OUT.exe " + path + "'");
    CloseCombinedFile();
    return false;
  }
  int64_t size = FileSize(ArchiveHandle);
  if (size >= 0 && size <= StubLength) {
    ReportError(path, size == StubLength ? "the stub alone: no archive is attached"
                                         : "shorter than the stub: not a combined file");
    CloseCombinedFile();
    return false;
  }
  directory = ReadCentralDirectory(StubLength);
  // The stub lists nothing of a refused archive and extracts nothing.
  if (ArchiveRefused(directory)) {
    ReportError(path, std::string("the stub refuses the archive: ") + DirectoryFaultText(directory));
    CloseCombinedFile();
    return false;
  }
  BeginEntries(StubLength);
  if (LastSeekPosition < 0) {
    ReportError(path, ErrorFindingArchive);
    CloseCombinedFile();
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

// ---- The stub ------------------------------------------------------------------------------------------

// Where signing writes in a PE32 header: the checksum and the certificate table's entry of the data
// directory, at the offsets that the image's own PE header gives; false when the image has no PE32 header.
bool SignedFieldsOf(const uint8_t* image, size_t& checksum, size_t& certificate) {
  const size_t optionalFromPe = 24, certificateEntry = 128, entries = 92;
  uint32_t pe = Little32(image + PeHeaderPointerOffset);
  if (image[0] != 'M' || image[1] != 'Z' || pe > StubLength - optionalFromPe - certificateEntry - 8 ||
      Little32(image + pe) != PeSignature || Little16(image + pe + optionalFromPe) != 0x10B ||
      Little32(image + pe + optionalFromPe + entries) <= 4)
    return false;
  checksum = pe + optionalFromPe + 64;
  certificate = pe + optionalFromPe + certificateEntry;
  return true;
}

// Whether the file's first StubLength bytes are the stub that this sfxpack carries, or a copy of it that
// signing changed (only the checksum and the certificate table's entry differ); what they are, in words.
bool IsKnownStub(std::string& verdict) {
  std::vector<uint8_t> start(StubLength);
  SeekArchive(0);
  bool read = LastSeekPosition == 0 && ReadFromFile(ArchiveHandle, start.data(), StubLength) == StubLength;
  size_t checksum = 0, certificate = 0;
  if (!read || StubBytesLength != static_cast<size_t>(StubLength) || !SignedFieldsOf(start.data(), checksum, certificate)) {
    verdict = "its first " + std::to_string(StubLength) + " bytes are not a Windows program";
    return false;
  }
  std::vector<uint8_t> masked(start), own(StubBytes, StubBytes + StubBytesLength);
  for (std::vector<uint8_t>* image : {&masked, &own}) {
    std::memset(image->data() + checksum, 0, 4);
    std::memset(image->data() + certificate, 0, 8);
  }
  if (masked != own) {
    verdict = "its first " + std::to_string(StubLength) + " bytes are not the stub of this sfxpack (version " +
              StubVersionText() + "), nor a signed copy of it";
    return false;
  }
  bool signedCopy = Little32(&start[certificate]) != 0 || Little32(&start[certificate + 4]) != 0;
  bool same = std::memcmp(start.data(), StubBytes, StubBytesLength) == 0;
  verdict = std::string(same ? "the stub of this sfxpack" : signedCopy ? "a signed copy of the stub of this sfxpack"
                                                                       : "the stub of this sfxpack, its checksum rewritten") +
            " (version " + StubVersionText() + ")";
  return true;
}

// ---- Entries -----------------------------------------------------------------------------------------

// Why the walk's step could not use an entry of the central directory, or an empty text.
std::string StepFault(EntryKind kind) {
  if (kind == EntryUnreadable)
    return "no local header where the central directory places it (offset " +
           std::to_string(int64_t(HeaderOffsetBase) + CurrentRecord->HeaderOffset) + ")";
  if (kind == EntryDamaged)
    return "damaged: " + DamageText(EntryMismatch) + "; the stub does not extract it";
  return "";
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

// Passwords typed at the prompt that opened nothing, in this run; at the stub's PasswordAttempts the prompt
// is not shown again and the encrypted entries that no password opens are left untested.
int PasswordRefusals = 0;

// The stub's password step for the current entry, whose 12-byte encryption header is next in the file:
// true when a password passes the check, which leaves the keys primed for the data. remembered (the last
// password that opened an entry) is tried first; then, when allowed, passwords asked on the terminal, each
// one refused said so, until PasswordAttempts in the run. untested tells that the entry was given up for that.
bool PassPasswordStep(std::string& remembered, bool mayAsk, const std::string& name, std::string& reason,
                      bool& untested) {
  untested = false;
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
  while (PasswordRefusals < PasswordAttempts) {
    std::string typed;
    if (!AskPassword("Password for " + PrintableText(name) + ": ", typed)) {
      reason = "encrypted, and no password was given";
      return false;
    }
    if (CheckPassword(block, typed)) {
      remembered = typed;
      return true;
    }
    ++PasswordRefusals;
    ReportError(name, "the password is wrong" + std::string(PasswordRefusals < PasswordAttempts ? "" :
                "; that was the third, no more are asked for"));
  }
  reason = "not tested: three passwords were refused";
  untested = true;
  return false;
}

// Decodes the current entry's data (ArchiveHandle at its first byte) into the null device, as extraction
// does, and tells whether the CRC-32 and the length of the output match what the archive declares.
bool DecodeToNull(std::string& reason) {
  Sink.OutputHandle = CreateFileForWriting(NullDevicePath());
  if (Sink.OutputHandle == NoFile) {
    reason = "cannot open the null device";
    return false;
  }
  InflateFault = InflateOk;
  bool passed = DecodeCurrentEntry();
  CloseFile(Sink.OutputHandle);
  Sink.OutputHandle = NoFile;
  if (passed) return true;
  const char* fault = LocalHeader.Method == MethodDeflated ? InflateFaultText(InflateFault) : nullptr;
  if (!fault && Sink.OutputLength != LocalHeader.UncompressedSize && LocalHeader.Crc == ~Sink.RunningCrc)
    reason = "decodes to " + std::to_string(Sink.OutputLength) + " bytes, not the " +
             std::to_string(LocalHeader.UncompressedSize) + " the archive declares";
  else
    reason = std::string("CRC-32 mismatch") + (fault ? std::string(" (") + fault + ")" : "");
  return false;
}

// "N files, M folders", as list and test count the entries.
std::string FilesAndFolders(int files, int folders) {
  return std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(folders) +
         (folders == 1 ? " folder" : " folders");
}

// The saving of deflate as unzip shows it: 100 less the packed size in percent of the size.
std::string RatioText(uint64_t size, uint64_t packed) {
  if (size == 0 || packed >= size) return "0%";
  return std::to_string(100 - (packed * 100 + size / 2) / size) + "%";
}

// The MS-DOS date and time of a header as "2024-03-01 14:07".
std::string DateTimeText(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", 1980 + (date >> 9), (date >> 5) & 15u, date & 31u,
                time >> 11, (time >> 5) & 63u);
  return text;
}

// The flags that -v shows: encryption, a data descriptor, UTF-8 names; "-" for none.
std::string FlagsText(uint16_t flags) {
  std::string text;
  if (flags & FlagEncrypted) text += "encrypted";
  if (flags & FlagDataDescriptor) text += std::string(text.empty() ? "" : ",") + "descriptor";
  if (flags & FlagUtf8Names) text += std::string(text.empty() ? "" : ",") + "utf-8";
  return text.empty() ? "-" : text;
}

const std::string NothingAttachedText = "not a combined file: neither the stub nor a ZIP reader finds an archive "
                                       "after its first " + std::to_string(StubLength) + " bytes";

// The walk's step to the next entry, its kind in kind: false at the walk's end, and after an entry whose
// name cannot be read (EntryNameMissing), which ends the stub's walk and is reported here in its words.
bool StepToEntry(const std::string& path, uint8_t* nameBuffer, Text& name, EntryKind& kind) {
  kind = ReadNextEntry(nameBuffer, name);
  if (kind == EntryNameMissing)
    ReportError(path, std::string(ErrorRetrievingName) + " (entry at offset " + std::to_string(EntryStart) +
                "): an empty or overlong name ends the stub's walk");
  return kind != EntryEnd && kind != EntryNameMissing;
}

}  // namespace

std::string StubVersionText() {
  // The version resource's fixed part begins with its signature, then the structure's version, then the
  // file version as two 32-bit words.
  for (size_t at = 0; at + 16 <= StubBytesLength; at += 4)
    if (Little32(StubBytes + at) == 0xFEEF04BDu) {
      uint32_t high = Little32(StubBytes + at + 8), low = Little32(StubBytes + at + 12);
      return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
             std::to_string(low >> 16);
    }
  return "of unknown version";
}

int ListCombinedFile(const std::string& path, bool verbose) {
  DirectoryState directory;
  if (!OpenCombinedFile(path, directory)) return ExitFailure;
  bool heading = OutputLevel != QuietOutput;
  uint8_t nameBuffer[NameBufferSize];
  static Text name;
  int files = 0, folders = 0, encrypted = 0;
  uint64_t totalSize = 0, totalPacked = 0;
  bool sound = true;
  const char* const rule = "----------  ----------  -----  --------  ----------------  --------";
  // A name that reads otherwise on a system of another code page is shown as it reads on one of this page.
  if (heading && AnyNameInCodePage(StubLength))
    std::printf("Names without the UTF-8 mark are read in %s, as the stub reads them on a Windows of that "
                "code page (--code-page N for another).\n", CodePageText().c_str());
  if (heading) {
    std::printf("%10s  %10s  %5s  %-8s  %-16s  %-8s  %s%s\n", "Size", "Packed", "Ratio", "Method", "Date and time",
                "CRC-32", verbose ? "Flags                 Offset      " : "", "Name");
    std::printf("%s%s  ----\n", rule, verbose ? "  --------------------  ----------" : "");
  }
  EntryKind kind;
  while (StepToEntry(path, nameBuffer, name, kind)) {
    if (kind == EntryUnreadable || kind == EntryDamaged) {
      ReportError(name.Chars, StepFault(kind));
      sound = false;
      if (kind == EntryUnreadable) continue;
    }
    bool folder = kind == EntryFolder;
    std::string flags = verbose ? FlagsText(LocalHeader.Flags) : "";
    char columns[64] = "";
    if (verbose) std::snprintf(columns, sizeof columns, "%-20s  %10d  ", flags.c_str(), EntryStart);
    std::printf("%10u  %10u  %5s  %-8s  %s  %08X  %s%s\n", LocalHeader.UncompressedSize, LocalHeader.CompressedSize,
                RatioText(LocalHeader.UncompressedSize, LocalHeader.CompressedSize).c_str(),
                folder ? "folder" : MethodText(LocalHeader.Method).c_str(),
                DateTimeText(LocalHeader.Date, LocalHeader.Time).c_str(), LocalHeader.Crc, columns,
                PrintableText(name.Chars).c_str());
    ++(folder ? folders : files);
    if (LocalHeader.Flags & FlagEncrypted) ++encrypted;
    totalSize += LocalHeader.UncompressedSize;
    totalPacked += LocalHeader.CompressedSize;
    if (kind == EntryDataUnlocated) {
      ReportError(name.Chars, DataUnknownText);
      sound = false;
      break;
    }
  }
  if (kind == EntryNameMissing) sound = false;
  bool nothing = files + folders == 0 && directory != DirectorySound;
  if (nothing) {
    ReportError(path, NothingAttachedText);
    sound = false;
  } else if (sound && !CentralDirectory && !WalkEndedCleanly()) {
    ReportError(path, "the stub's walk ends before the central directory; entries after it are not seen");
    sound = false;
  }
  if (heading) {
    std::printf("%s%s  ----\n", rule, verbose ? "  --------------------  ----------" : "");
    std::printf("%10llu  %10llu  %5s  %-8s  %-16s  %-8s  %s%s%s\n", static_cast<unsigned long long>(totalSize),
                static_cast<unsigned long long>(totalPacked), RatioText(totalSize, totalPacked).c_str(), "", "", "",
                verbose ? "                                  " : "", FilesAndFolders(files, folders).c_str(),
                encrypted ? (", " + std::to_string(encrypted) + " encrypted").c_str() : "");
  }
  CloseCombinedFile();
  return sound && files + folders > 0 ? ExitSuccess : ExitFailure;
}

bool TestCombinedFile(const std::string& path, std::string password, const std::string& passwordFile,
                      bool skipEncrypted, bool quiet) {
  DirectoryState directory;
  if (!OpenCombinedFile(path, directory)) return false;
  std::string stubVerdict;
  bool knownStub = IsKnownStub(stubVerdict);
  if (!knownStub)
    ReportError(path, stubVerdict);
  else if (!quiet)
    std::printf("stub    %s\n", stubVerdict.c_str());
  BeginEntries(StubLength);
  bool directoryRead = directory == DirectorySound;
  if (!directoryRead)
    ReportError(path, "no central directory that ZIP readers can use: " + DirectoryFaultText(directory) +
                "; the stub walks the local headers alone");
  bool mayAsk = !skipEncrypted && password.empty() && passwordFile.empty() && CanAskPassword();
  if (!skipEncrypted && password.empty() && !passwordFile.empty() && !ReadPasswordFile(passwordFile, password)) {
    CloseCombinedFile();
    return false;
  }
  uint8_t nameBuffer[NameBufferSize];
  static Text name;
  int files = 0, folders = 0, failed = 0, untested = 0;
  size_t met = 0;  // entries that the walk met
  bool walkComplete = true;
  NamesMet namesMet;
  PasswordRefusals = 0;
  StartProgress("testing", FileSize(ArchiveHandle));
  EntryKind kind;
  while (StepToEntry(path, nameBuffer, name, kind)) {
    ++met;
    std::string reason = StepFault(kind);
    bool endsWalk = false, skipped = false, passed = false, givenUp = false;
    bool folder = kind == EntryFolder;
    if (!reason.empty()) {
      // Unreadable or damaged: the stub counts it, or lists it, and never extracts it.
    } else if (kind == EntryDataUnlocated) {
      reason = DataUnknownText;
      endsWalk = true;
    } else if (folder) {
      // The stub writes nothing for a folder; one that claims data is damaged, as unzip -t finds too.
      passed = LocalHeader.Crc == 0 && LocalHeader.UncompressedSize == 0;
      if (!passed)
        reason = "a folder that claims data (size " + std::to_string(LocalHeader.UncompressedSize) + ", CRC-32 " +
                 HexText(LocalHeader.Crc, 8) + "); a folder has none";
    } else if (!(reason = StubNameRefusal(name.Chars)).empty()) {
      reason = "the stub refuses the name: " + reason;
    } else if (kind == EntryMethodRefused) {
      reason = std::string(UnsupportedMethod) + " " + std::to_string(LocalHeader.Method);
      endsWalk = true;
    } else if ((LocalHeader.Flags & FlagEncrypted) && skipEncrypted) {
      skipped = true;
    } else {
      bool opened = true;
      if (LocalHeader.Flags & FlagEncrypted) {
        if (LocalHeader.CompressedSize < static_cast<uint32_t>(EncryptionHeaderLength)) {
          reason = "encrypted, but shorter than its encryption header";
          opened = false;
        } else {
          EndProgress();
          opened = PassPasswordStep(password, mayAsk, name.Chars, reason, givenUp);
        }
      }
      passed = opened && DecodeToNull(reason);
    }
    // A name that Windows cannot hold beside an earlier one fails as the stub would fail it.
    std::string clash = FileFolderClash(namesMet, name.Chars);
    if (!clash.empty()) {
      reason += (reason.empty() ? "" : "; ") + clash;
      passed = skipped = givenUp = false;
    }
    if (!skipped) {
      ++(folder ? folders : files);
      if (givenUp) {
        ++untested;
        if (quiet) ReportError(name.Chars, reason);
        if (!quiet) std::printf("untested  %s: %s\n", PrintableText(name.Chars).c_str(), reason.c_str());
      } else if (!passed) {
        ++failed;
        if (quiet) ReportError(name.Chars, reason);
        if (!quiet) std::printf("FAILED  %s: %s\n", PrintableText(name.Chars).c_str(), PrintableText(reason).c_str());
      } else if (!quiet) {
        std::printf("ok      %s\n", PrintableText(name.Chars).c_str());
      }
    }
    AdvanceProgress(LocalHeader.CompressedSize);
    if (endsWalk) {
      walkComplete = false;
      break;
    }
  }
  EndProgress();
  if (kind == EntryNameMissing) walkComplete = false;
  // Where the stub reads a sound directory, whether every other reader reads the same archive.
  bool readersAgree = !directoryRead || CheckReaderAgreement(path);
  if (met == 0 && !directoryRead) {
    ReportError(path, NothingAttachedText);
    CloseCombinedFile();
    return false;
  }
  if (walkComplete && !CentralDirectory && !WalkEndedCleanly()) {
    ReportError(path, "the stub's walk ends before the central directory; entries after it are not seen");
    walkComplete = false;
  }
  CloseCombinedFile();
  if (files + folders == 0 && walkComplete && !skipEncrypted) {
    ReportError(path, "no entries to test: nothing is attached, or the stub cannot read it");
    return false;
  }
  bool sound = failed == 0 && untested == 0 && walkComplete && directoryRead && knownStub && readersAgree;
  if (!quiet) {
    std::string counted = FilesAndFolders(files, folders);
    if (sound)
      std::printf("all passed: %s\n", counted.c_str());
    else
      std::printf("%d failed%s: %s%s%s%s%s\n", failed,
                  untested ? (", " + std::to_string(untested) + " untested").c_str() : "", counted.c_str(),
                  walkComplete ? "" : "; the stub's walk ends early",
                  directoryRead ? "" : "; no central directory leads the stub's walk",
                  knownStub ? "" : "; not this sfxpack's stub",
                  readersAgree ? "" : "; other ZIP readers could read another archive");
  }
  return sound;
}
