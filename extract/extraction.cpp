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

// ---------------------------------------------------------------------------------------------------------
// The status line.

// The status line names each file as it is extracted. Setting an edit control's text costs more than
// writing a small file (the control measures and lays out the text anew), so while files follow each
// other faster than anyone can read, the text is set at most every StatusInterval milliseconds. Whenever
// the walk stops to show something (a box, a question) and when it ends, the line is brought up to the
// file last begun, so that what the user can look at is always the text of that file.
static const DWORD StatusInterval = 50;
static Text StatusText;
static bool StatusPending = false;
static DWORD StatusShownAt = 0;

static void SetStatusLine(HWND dialog, const char* text) {
  SendDlgItemMessageA(dialog, IdMainStatusLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

static void CatchUpStatusLine(HWND dialog) {
  if (!StatusPending) return;
  SetStatusLine(dialog, StatusText.Chars);
  StatusPending = false;
  StatusShownAt = GetTickCount();
}

// "Extracting: " and the output path.
static void ShowExtracting(HWND dialog, const Text& outputPath) {
  StatusText = TextFromBuffer(ExtractingPrefix);
  AppendText(StatusText, outputPath);
  StatusPending = true;
  if (GetTickCount() - StatusShownAt >= StatusInterval) CatchUpStatusLine(dialog);
}

// A message box of the walk (no owner, OK only), with the status line caught up first.
static void Tell(HWND dialog, const char* text, const char* caption) {
  CatchUpStatusLine(dialog);
  MessageBoxA(nullptr, text, caption, MB_OK);
}

// ---------------------------------------------------------------------------------------------------------
// The record of the lines, from the start of an extract-mode walk to its end.

// What the walk knows of a line: not selected when Extract was pressed; selected and waiting for its
// entry; its entry extracted and checked, or passed over by the overwrite policy; its entry failed.
enum LineState : uint8_t { LineUnselected, LineWaiting, LineDone, LineFailed };
static uint8_t* LineStates = nullptr;
static int32_t LineCount = 0;
// The line of each entry ordinal of the last listing, -1 for an entry without a line.
static int32_t* EntryLines = nullptr;
static int32_t EntryLineCount = 0;

// The directory made (or found) for the previous entry: entries of one directory follow each other, and
// each needs it tested or made only once.
static Text LastDirectory;
static bool LastDirectoryMade = false;

// Counter for the names of the temporary files that stand beside a file being replaced.
static uint32_t TemporaryCounter = 0;

void FreeExtractionRecord() {
  FreeMemory(LineStates);
  FreeMemory(EntryLines);
  LineStates = nullptr;
  EntryLines = nullptr;
  LineCount = EntryLineCount = 0;
}

bool BeginExtraction(HWND fileList) {
  PassedPasswordStep = false;
  LastDirectoryMade = false;
  StatusPending = false;
  StatusShownAt = GetTickCount() - StatusInterval;
  LRESULT lines = SendMessageA(fileList, LB_GETCOUNT, 0, 0);
  LRESULT selected = SendMessageA(fileList, LB_GETSELCOUNT, 0, 0);
  LineCount = lines > 0 ? static_cast<int32_t>(lines) : 0;
  EntryLineCount = ListedEntries;
  if (selected < 0 || selected > LineCount) selected = 0;
  LineStates = static_cast<uint8_t*>(AllocateMemory(static_cast<uint32_t>(LineCount) + 1));
  EntryLines = static_cast<int32_t*>(AllocateMemory(4u * static_cast<uint32_t>(EntryLineCount) + 4));
  int32_t* selection = static_cast<int32_t*>(AllocateMemory(4u * static_cast<uint32_t>(selected) + 4));
  if (!LineStates || !EntryLines || !selection) {
    FreeMemory(selection);
    FreeExtractionRecord();
    return false;
  }
  for (int32_t i = 0; i < EntryLineCount; ++i) EntryLines[i] = -1;
  for (int32_t line = 0; line < LineCount; ++line) {
    LineStates[line] = LineUnselected;
    LRESULT ordinal = SendMessageA(fileList, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
    if (ordinal >= 0 && ordinal < EntryLineCount) EntryLines[ordinal] = line;
  }
  LRESULT got = SendMessageA(fileList, LB_GETSELITEMS, static_cast<WPARAM>(selected),
                             reinterpret_cast<LPARAM>(selection));
  for (LRESULT i = 0; i < got && i <= selected; ++i) {
    if (selection[i] >= 0 && selection[i] < LineCount) LineStates[selection[i]] = LineWaiting;
  }
  FreeMemory(selection);
  return true;
}

void EndExtraction(HWND dialog, HWND fileList) {
  CatchUpStatusLine(dialog);
  if (!LineStates) return;
  SendMessageA(fileList, WM_SETREDRAW, FALSE, 0);
  for (int32_t line = 0; line < LineCount; ++line) {
    BOOL select = LineStates[line] == LineWaiting || LineStates[line] == LineFailed;
    SendMessageA(fileList, LB_SETSEL, select, line);
  }
  SendMessageA(fileList, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(fileList, nullptr, TRUE);
}

// Whether every line selected at the start has its entry done.
static bool AllLinesDone() {
  for (int32_t line = 0; line < LineCount; ++line) {
    if (LineStates[line] == LineWaiting || LineStates[line] == LineFailed) return false;
  }
  return true;
}

// The outcome of the current entry, on its line: a line done is deselected at once, so that the list shows
// the progress; a failed one stays (or becomes again) selected.
static void RecordOutcome(HWND dialog, bool done) {
  if (SelectionCursor < 0 || SelectionCursor >= LineCount) return;
  LineStates[SelectionCursor] = done ? LineDone : LineFailed;
  SendDlgItemMessageA(dialog, IdMainFileList, LB_SETSEL, done ? FALSE : TRUE, SelectionCursor);
}

// Whether the line's text is exactly the path.
static bool LineTextIs(HWND fileList, int32_t line, const Text& path) {
  if (SendMessageA(fileList, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0) != path.Length) return false;
  Text text;
  if (SendMessageA(fileList, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.Chars)) !=
      path.Length)
    return false;
  for (int i = 0; i < path.Length; ++i)
    if (text.Chars[i] != path.Chars[i]) return false;
  return true;
}

// The first line with the path's text after SelectionCursor, wrapping round, that still waits for its
// entry; failing that, the first line with the text; -1 when there is none.
static int32_t SearchLine(HWND fileList, const Text& path) {
  LRESULT first = SendMessageA(fileList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(SelectionCursor),
                               reinterpret_cast<LPARAM>(path.Chars));
  if (first < 0 || first >= LineCount) return -1;
  LRESULT at = first;
  for (int32_t tried = 0; tried < LineCount; ++tried) {
    if (LineStates[at] == LineWaiting) return static_cast<int32_t>(at);
    at = SendMessageA(fileList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(path.Chars));
    if (at < 0 || at >= LineCount || at == first) break;
  }
  return static_cast<int32_t>(first);
}

bool IsEntrySelected(HWND fileList, const Text& path, int32_t ordinal) {
  int32_t line = ordinal >= 0 && ordinal < EntryLineCount ? EntryLines[ordinal] : -1;
  // A line made under another state of Restore directories carries another text: then it is searched.
  if (line < 0 || line >= LineCount || !LineTextIs(fileList, line, path)) line = SearchLine(fileList, path);
  SelectionCursor = line;
  return line >= 0 && LineStates[line] == LineWaiting;
}

// ---------------------------------------------------------------------------------------------------------
// The Extract command and the steps of one entry.

void ExtractCommand(HWND dialog) {
  if (WalkRunning) return;
  GetDlgItemTextA(dialog, IdMainPath, ExtractPath, ExtractPathSize);
  if (ExtractPath[0] == 0) {
    DWORD length = GetCurrentDirectoryA(ExtractPathSize, ExtractPath);
    if (length == 0 || length >= static_cast<DWORD>(ExtractPathSize)) ExtractPath[0] = 0;
    SendDlgItemMessageA(dialog, IdMainPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ExtractPath));
  }
  static const struct { int Id; uint8_t Mode; } radios[] = {
      {IdMainOverwrite, OverwriteWithoutAsking}, {IdMainSkip, SkipExisting}, {IdMainConfirm, ConfirmOverwrite}};
  for (const auto& radio : radios) {
    if (SendDlgItemMessageA(dialog, radio.Id, BM_GETCHECK, 0, 0) == BST_CHECKED) OverwriteMode = radio.Mode;
  }
  ArchiveWalk(dialog, false);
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
static bool OpenEncryptedEntry(HWND dialog) {
  // Bytes 12 to 23 keep the header as read, so every attempt deciphers the same bytes.
  uint8_t block[2 * EncryptionHeaderLength];
  FillBytes(block, 0, sizeof block);
  ReadFromFile(ArchiveHandle, block + EncryptionHeaderLength, EncryptionHeaderLength);
  auto check = [&]() {
    return CheckEncryptionHeader(block, EncryptionHeaderLength, LocalHeader.Flags, StoredPassword.Chars,
                                 StoredPassword.Length, LocalHeader.Time, LocalHeader.Crc);
  };
  bool passed = StoredPassword.Length > 0 && check();
  if (!passed) CatchUpStatusLine(dialog);
  for (int attempt = 0; !passed && attempt < PasswordAttempts; ++attempt) {
    AskPassword();
    StoredPassword = StringFromBytes(reinterpret_cast<const uint8_t*>(PasswordBuffer),
                                     static_cast<uint16_t>(PasswordLength));
    FillBytes(PasswordBuffer, 0, PasswordBufferSize);
    passed = check();
  }
  return passed;
}

// Whether the existing output file may be replaced under the overwrite policy (asking when the policy is
// to confirm); an entry passed over counts as done.
static bool MayReplaceOutput(HWND dialog, const Text& outputPath) {
  bool replace = OverwriteMode == OverwriteWithoutAsking;
  if (OverwriteMode == ConfirmOverwrite) {
    ExistingFileName = NamePart(outputPath);
    CatchUpStatusLine(dialog);
    AskOverwrite();
    replace = OverwriteAnswer;
  }
  if (!replace) RecordOutcome(dialog, true);
  return replace;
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

// Makes the output file's directory, once for a run of entries in the same directory.
static void MakeOutputDirectory(const Text& outputPath) {
  Text directory = DirectoryPart(outputPath);
  if (LastDirectoryMade && directory.Length == LastDirectory.Length) {
    int i = 0;
    while (i < directory.Length && directory.Chars[i] == LastDirectory.Chars[i]) ++i;
    if (i == directory.Length) return;
  }
  LastDirectoryMade = EnsureDirectory(directory);
  LastDirectory = directory;
}

// Opens a new file beside outputPath, in the same directory, under a name that no file has: the entry is
// written there while the existing file stays as it was. NoFile when none can be made.
static FileHandle CreateTemporaryBeside(const Text& outputPath, Text& temporaryPath) {
  static const char Digits[] = "0123456789abcdef";
  Text directory = DirectoryPart(outputPath);
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t n = ++TemporaryCounter;
    char name[] = "\\~sfx0000.tmp";
    for (int i = 0; i < 4; ++i) name[8 - i] = Digits[(n >> (4 * i)) & 15];
    temporaryPath = directory;
    // A drive root keeps its backslash: the name then goes straight after it.
    const char* tail = directory.Length > 0 && directory.Chars[directory.Length - 1] == '\\' ? name + 1 : name;
    if (!AppendText(temporaryPath, TextFromBuffer(tail))) return NoFile;
    FileHandle file = CreateNewFileForWriting(temporaryPath.Chars);
    if (file != NoFile) return file;
    if (!PathExists(temporaryPath.Chars)) return NoFile;  // not a name clash: no temporary file can be made
  }
  return NoFile;
}

// The output file that the entry is written to: a new file at outputPath, or, when a file stands there
// that the policy lets the entry replace, a temporary file beside it (replacing then true). NoFile, with
// the outcome recorded, when the entry is passed over or nothing can be opened.
static FileHandle OpenOutput(HWND dialog, const Text& outputPath, Text& temporaryPath, bool& replacing) {
  replacing = false;
  MakeOutputDirectory(outputPath);
  // One call both tests whether the file exists and creates it when it does not.
  FileHandle file = CreateNewFileForWriting(outputPath.Chars);
  if (file != NoFile) return file;
  if (PathExists(outputPath.Chars)) {
    if (!MayReplaceOutput(dialog, outputPath)) return NoFile;
    // A directory, or a read-only file, cannot be replaced: said before anything is decoded.
    if (!IsDirectory(outputPath) && !IsReadOnlyFile(outputPath)) {
      file = CreateTemporaryBeside(outputPath, temporaryPath);
      replacing = file != NoFile;
    }
  }
  if (file == NoFile) {
    Tell(dialog, outputPath.Chars, CouldntOpenCaption);
    RecordOutcome(dialog, false);
  }
  return file;
}

// An entry whose method cannot be extracted: passed over when its file exists and the policy says so;
// otherwise the message, nothing created, and the walk ends.
static EntryOutcome RefuseMethod(HWND dialog, const Text& outputPath) {
  if (PathExists(outputPath.Chars) && !MayReplaceOutput(dialog, outputPath)) return NextEntry;
  Tell(dialog, UnsupportedMethod, UnableToExtractCaption);
  RecordOutcome(dialog, false);
  return EndWalkAtOnce;
}

EntryOutcome ExtractEntry(HWND dialog, const Text& path, int32_t entryStart, int32_t ordinal) {
  // An entry that names no file (a directory entry) has no line.
  if (NamePart(path).Length == 0) return NextEntry;
  if (!IsEntrySelected(GetDlgItem(dialog, IdMainFileList), path, ordinal)) return NextEntry;

  // Data whose end cannot be told leaves nothing to extract: the line stays selected and the walk ends
  // there with the verdict.
  if (EntryDataUnknown()) {
    PassedPasswordStep = true;
    RecordOutcome(dialog, false);
    return DataUnknown;
  }
  if (LocalHeader.Flags & FlagEncrypted) {
    PassedPasswordStep = OpenEncryptedEntry(dialog);
    if (!PassedPasswordStep) {
      RecordOutcome(dialog, false);
      return EndWalkAtOnce;
    }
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
    Tell(dialog, outputPath.Chars, CouldntOpenCaption);
    RecordOutcome(dialog, false);
    return NextEntry;
  }
  // The policy comes before the method: an existing file passed over is passed over whatever its entry
  // holds, and an entry that cannot be extracted creates nothing and never touches a file.
  if (LocalHeader.Method != MethodStored && LocalHeader.Method != MethodDeflated)
    return RefuseMethod(dialog, outputPath);

  Text temporaryPath;
  bool replacing = false;
  OutputHandle = OpenOutput(dialog, outputPath, temporaryPath, replacing);
  if (OutputHandle == NoFile) return NextEntry;
  ShowExtracting(dialog, outputPath);
  LetOneMessageThrough();

  bool passed = DecodeEntry(entryStart);
  if (!CloseFile(OutputHandle)) {
    Tell(dialog, outputPath.Chars, ErrorClosingCaption);
    passed = false;  // what the file holds is not known
  }
  OutputHandle = NoFile;
  // The file that stood there is replaced only by content that passed its check; the temporary file never
  // stays behind.
  if (replacing) {
    if (passed && !ReplaceFileWith(outputPath.Chars, temporaryPath.Chars)) {
      Tell(dialog, outputPath.Chars, CouldntOpenCaption);
      passed = false;
    }
    if (!passed) RemoveFile(temporaryPath.Chars);
  }
  RecordOutcome(dialog, passed);
  return NextEntry;
}

void ShowClosingVerdict(HWND dialog, bool walkComplete) {
  if (!PassedPasswordStep) return;
  if (walkComplete && AllLinesDone()) {
    MessageBoxA(nullptr, AllPassed, AllPassedCaption, MB_OK);
    SetStatusLine(dialog, AllPassedStatus);
  } else {
    MessageBoxA(nullptr, SomeFailed, SomeFailedCaption, MB_OK);
    SetStatusLine(dialog, SomeFailedStatus);
  }
}
