#include "extraction.h"

#include "../archive/archive.h"
#include "../decode/crypt.h"
#include "../decode/inflate.h"
#include "../decode/sink.h"
#include "../ui/main_dialog.h"
#include "../ui/prompt_dialogs.h"
#include "../ui/resources/resource_ids.h"
#include "directories.h"

Text StoredPassword;
bool PassedPasswordStep = false;

static const char CouldntOpenCaption[] = "Couldn't open...";
static const char UnsupportedMethod[] = "Unsupported compression method";
static const char UnableToExtractCaption[] = "Unable to extract...";
static const char ErrorClosingCaption[] = "Error Closing...";
static const char ExtractingPrefix[] = "Extracting: ";
static const char AllPassed[] = "Extraction completed successfully.";
static const char AllPassedCaption[] = "Done";
static const char AllPassedStatus[] = "CRC validation passed on all file(s). Extraction successful.";
static const char SomeFailed[] = "The highlighted file(s) failed CRC validation.";
static const char SomeFailedCaption[] = "Error";
static const char SomeFailedStatus[] = "The remaining highlighted file(s) failed CRC validation.";

// Attempts from the password dialog that each encrypted entry gets after the remembered password.
static const int PasswordAttempts = 3;

static void SetStatusLine(HWND dialog, const char* text) {
  SendDlgItemMessageA(dialog, IdMainStatusLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

static void Deselect(HWND dialog) {
  SendDlgItemMessageA(dialog, IdMainFileList, LB_SETSEL, FALSE, SelectionCursor);
}

void ExtractCommand(HWND dialog) {
  if (WalkRunning) return;
  GetDlgItemTextA(dialog, IdMainPath, ExtractPath, ExtractPathSize);
  if (ExtractPath[0] == 0) {
    DWORD length = GetCurrentDirectoryA(ExtractPathSize, ExtractPath);
    if (length == 0 || length >= static_cast<DWORD>(ExtractPathSize)) ExtractPath[0] = 0;
    SendDlgItemMessageA(dialog, IdMainPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ExtractPath));
  }
  const struct { int Id; uint8_t Mode; } radios[] = {
      {IdMainOverwrite, OverwriteWithoutAsking}, {IdMainSkip, SkipExisting}, {IdMainConfirm, ConfirmOverwrite}};
  for (const auto& radio : radios) {
    if (SendDlgItemMessageA(dialog, radio.Id, BM_GETCHECK, 0, 0) == BST_CHECKED) OverwriteMode = radio.Mode;
  }
  ArchiveWalk(dialog, false);
}

void BeginExtraction() { PassedPasswordStep = false; }

bool IsEntrySelected(HWND fileList, const Text& path) {
  LRESULT found = SendMessageA(fileList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(SelectionCursor),
                               reinterpret_cast<LPARAM>(path.Chars));
  SelectionCursor = found == LB_ERR ? -1 : static_cast<int32_t>(found);
  return SelectionCursor >= 0 && SendMessageA(fileList, LB_GETSEL, SelectionCursor, 0) > 0;
}

Text StripLeadingBackslash(const Text& path) {
  if (path.Length == 0 || path.Chars[0] != '\\') return path;
  Text rest;
  rest.Length = path.Length - 1;
  CopyBytes(rest.Chars, path.Chars + 1, path.Length);  // the terminating NUL comes along
  return rest;
}

// The password step of an encrypted entry: the remembered password first, then up to three typed ones.
// True when one opened the entry; the keys then stand ready for its first data byte.
static bool OpenEncryptedEntry() {
  // Bytes 12 to 23 keep the header as read, so every attempt deciphers the same bytes.
  uint8_t block[2 * EncryptionHeaderLength];
  FillBytes(block, 0, sizeof block);
  ReadFromFile(ArchiveHandle, block + EncryptionHeaderLength, EncryptionHeaderLength);
  auto check = [&]() {
    return CheckEncryptionHeader(block, EncryptionHeaderLength, LocalHeader.Flags, StoredPassword.Chars,
                                 StoredPassword.Length, LocalHeader.Time, LocalHeader.Crc);
  };
  bool passed = StoredPassword.Length > 0 && check();
  for (int attempt = 0; !passed && attempt < PasswordAttempts; ++attempt) {
    AskPassword();
    StoredPassword = StringFromBytes(reinterpret_cast<const uint8_t*>(PasswordBuffer),
                                     static_cast<uint16_t>(PasswordLength));
    FillBytes(PasswordBuffer, 0, PasswordBufferSize);
    passed = check();
  }
  return passed;
}

// Whether the output file may be written under the overwrite policy; deselects the line when the entry is
// passed over.
static bool MayWriteOutput(HWND dialog, const Text& outputPath) {
  if (!PathExists(outputPath.Chars)) return true;
  bool write = OverwriteMode == OverwriteWithoutAsking;
  if (OverwriteMode == ConfirmOverwrite) {
    ExistingFileName = NamePart(outputPath);
    AskOverwrite();
    write = OverwriteAnswer;
  }
  if (!write) Deselect(dialog);
  return write;
}

// Decodes the entry's data into OutputHandle and tells whether the finished CRC-32 matches the header.
static bool DecodeEntry(int32_t entryStart) {
  bool encrypted = (LocalHeader.Flags & FlagEncrypted) != 0;
  SeekArchive(DataOffset(entryStart) + (encrypted ? EncryptionHeaderLength : 0));
  RunningCrc = 0xFFFFFFFFu;
  if (encrypted)
    InputRemaining = static_cast<int32_t>(LocalHeader.CompressedSize) - EncryptionHeaderLength;
  else if (LocalHeader.Method == MethodStored)
    InputRemaining = static_cast<int32_t>(LocalHeader.UncompressedSize);
  else
    InputRemaining = static_cast<int32_t>(LocalHeader.CompressedSize);
  if (LocalHeader.Method == MethodStored)
    CopyStored();
  else
    Inflate();
  return LocalHeader.Crc == ~RunningCrc;
}

// One message of the thread's queue, so that the dialog repaints and answers between entries.
static void LetOneMessageThrough() {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

EntryOutcome ExtractEntry(HWND dialog, const Text& path, int32_t entryStart) {
  // An entry that names no file (a directory entry) has no line. Searching for it would find none and send
  // the search back to the top, so that the next of two equal lines would be matched to the first again.
  if (NamePart(path).Length == 0) return NextEntry;
  if (!IsEntrySelected(GetDlgItem(dialog, IdMainFileList), path)) return NextEntry;

  // Sizes that follow the data leave nothing to extract and no next header to find: the line stays
  // selected and the walk ends with its verdict.
  if (SizesFollowData()) {
    PassedPasswordStep = true;
    return EndOfWalk;
  }
  if (LocalHeader.Flags & FlagEncrypted) {
    PassedPasswordStep = OpenEncryptedEntry();
    if (!PassedPasswordStep) return EndWalkAtOnce;
  } else {
    PassedPasswordStep = true;
  }

  Text outputPath = TextFromBuffer(ExtractPath);
  AppendBackslash(outputPath.Chars);
  outputPath.Length = CStrLength(outputPath.Chars);
  Text relative = StripLeadingBackslash(path);
  // A path that would leave the destination, or name anything but a plain file below it, is refused like an
  // output file that cannot be created, before any directory is made for it.
  if (!AppendText(outputPath, relative) || !IsSafeEntryPath(relative)) {
    MessageBoxA(nullptr, outputPath.Chars, CouldntOpenCaption, MB_OK);
    return NextEntry;
  }
  // The policy first: an existing file passed over is passed over whatever its entry holds. Whether the file
  // exists does not depend on its directory, which is made only once the entry is known to be extractable,
  // so that an entry that cannot be extracted creates nothing and never truncates a file.
  if (!MayWriteOutput(dialog, outputPath)) return NextEntry;
  if (LocalHeader.Method != MethodStored && LocalHeader.Method != MethodDeflated) {
    MessageBoxA(nullptr, UnsupportedMethod, UnableToExtractCaption, MB_OK);
    return EndWalkAtOnce;
  }
  EnsureDirectory(DirectoryPart(outputPath));

  OutputHandle = CreateFileForWriting(outputPath.Chars);
  if (OutputHandle == NoFile) {
    MessageBoxA(nullptr, outputPath.Chars, CouldntOpenCaption, MB_OK);
    return NextEntry;
  }
  Text status = TextFromBuffer(ExtractingPrefix);
  AppendText(status, outputPath);
  SetStatusLine(dialog, status.Chars);
  LetOneMessageThrough();

  if (DecodeEntry(entryStart)) Deselect(dialog);
  if (!CloseFile(OutputHandle)) MessageBoxA(nullptr, outputPath.Chars, ErrorClosingCaption, MB_OK);
  OutputHandle = NoFile;
  return NextEntry;
}

void ShowClosingVerdict(HWND dialog) {
  if (!PassedPasswordStep) return;
  if (SendDlgItemMessageA(dialog, IdMainFileList, LB_GETSELCOUNT, 0, 0) == 0) {
    MessageBoxA(nullptr, AllPassed, AllPassedCaption, MB_OK);
    SetStatusLine(dialog, AllPassedStatus);
  } else {
    MessageBoxA(nullptr, SomeFailed, SomeFailedCaption, MB_OK);
    SetStatusLine(dialog, SomeFailedStatus);
  }
}
