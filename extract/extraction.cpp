#include "extraction.h"

#include "../archive/archive.h"
#include "../decode/sink.h"
#include "../text/stub_texts.h"
#include "directories.h"
#include "entry_data.h"
#include "entry_name.h"
#include "entry_times.h"
#include "walk_dialog.h"

char ExtractPath[ExtractPathBytes];
uint8_t OverwriteMode;
uint8_t TestOnly;
uint8_t PassOverLockedEntries;

// The password last typed, offered first to every encrypted entry for the life of the program.
static Text StoredPassword;

// Whether the walk met a selected entry; only then is a closing verdict shown. False at the start of every
// extract-mode walk.
static bool MetSelectedEntry = false;

// What the verdict reports besides the lines: whether an entry was decoded and failed its check, and whether
// the walk ended at an entry whose password was refused.
static bool CrcFailed = false;
static bool PasswordRefused = false;

// Entries of at least this many bytes (decoded) get the status line brought up to their name before they
// are decoded, however recently it was set: their decoding keeps the window from being serviced a while.
static const uint32_t LongEntrySize = 1u << 20;

// ---------------------------------------------------------------------------------------------------------
// The status line.

// The status line names each file as it is extracted. Setting an edit control's text costs more than
// writing a small file (the control measures and lays out the text anew), so while files follow each
// other faster than anyone can read, the text is set at most every StatusInterval milliseconds. Whenever
// the walk stops to show something (a box, a question) and when it ends, the line is brought up to the
// file last begun, so that what the user can look at is always the text of that file.
static const uint32_t StatusInterval = 50;
static Text StatusText;
static bool StatusPending = false;
static uint32_t StatusShownAt = 0;

static void CatchUpStatusLine() {
  if (!StatusPending) return;
  SetStatusLine(StatusText.Chars);
  StatusPending = false;
  StatusShownAt = Milliseconds();
}

// "Extracting: " and the output path.
static void ShowExtracting(const Text& outputPath) {
  StatusText = TextFromBuffer(ExtractingPrefix);
  AppendText(StatusText, outputPath);
  StatusPending = true;
  if (Milliseconds() - StatusShownAt >= StatusInterval) CatchUpStatusLine();
}

// A message box of the walk, with the status line caught up first.
static void Tell(const char* text, const char* caption) {
  CatchUpStatusLine();
  ShowMessage(text, caption);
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
// Index of the line found for the current entry; -1 at the start of every extract-mode walk.
static int32_t SelectionCursor;

// The verdict's line for the first selected entry of this walk that was passed over for what it is (its
// local header disagrees with its record, or the stub cannot extract its method or encryption): the cause,
// the entry's list line and a line break. Empty when there was none.
static char SkippedLine[64 + TextCapacity + 2];

// Counter for the names of the temporary files that stand beside a file being replaced.
static uint32_t TemporaryCounter = 0;

void FreeExtractionRecord() {
  FreeMemory(LineStates);
  FreeMemory(EntryLines);
  LineStates = nullptr;
  EntryLines = nullptr;
  LineCount = EntryLineCount = 0;
}

bool BeginExtraction(int32_t listedEntries) {
  SelectionCursor = -1;
  MetSelectedEntry = CrcFailed = PasswordRefused = false;
  SkippedLine[0] = 0;
  StatusPending = false;
  StatusShownAt = Milliseconds() - StatusInterval;
  int32_t lines = ListLineCount();
  int32_t selected = SelectedLineCount();
  LineCount = lines > 0 ? lines : 0;
  EntryLineCount = listedEntries;
  if (selected > LineCount) selected = 0;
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
    int32_t ordinal = ListLineOrdinal(line);
    if (ordinal >= 0 && ordinal < EntryLineCount) EntryLines[ordinal] = line;
  }
  int32_t got = SelectedLines(selection, selected);
  for (int32_t i = 0; i < got; ++i) {
    if (selection[i] >= 0 && selection[i] < LineCount) LineStates[selection[i]] = LineWaiting;
  }
  FreeMemory(selection);
  return true;
}

void EndExtraction() {
  CatchUpStatusLine();
  GiveFoldersTheirTimes();
  if (!LineStates) return;
  HoldListDrawing(true);
  for (int32_t line = 0; line < LineCount; ++line)
    SelectListLine(line, LineStates[line] == LineWaiting || LineStates[line] == LineFailed);
  HoldListDrawing(false);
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
static void RecordOutcome(bool done) {
  if (SelectionCursor < 0 || SelectionCursor >= LineCount) return;
  LineStates[SelectionCursor] = done ? LineDone : LineFailed;
  SelectListLine(SelectionCursor, !done);
}

// Copies the NUL-terminated text to at; gives the end of the copy (its NUL), where the next text goes.
static char* PutText(char* at, const char* text) {
  while ((*at = *text++) != 0) ++at;
  return at;
}

// Room for the longest verdict: its causes (the paths of the entries skipped among them) and a line of what
// became of the lines.
static const int VerdictSize = 256 + TextCapacity + 1;

// An entry that is not extracted, with the box that says why. (Out of line: inlined at its many callers, it
// costs the stub more bytes than the calls.)
__attribute__((noinline)) static void RefuseEntry(const char* text, const char* caption) {
  Tell(text, caption);
  RecordOutcome(false);
}

// An entry passed over for what it is; the verdict names the first, by its line.
static void SkipEntry(const char* cause, const Text& path) {
  RecordOutcome(false);
  if (SkippedLine[0] != 0) return;
  char* end = PutText(PutText(PutText(SkippedLine, cause), SkippedSeparator), path.Chars);
  *end++ = '\n';
  *end = 0;
}

// Finds the entry's line: the line that carries its ordinal (-1 when none does). The ordinal alone is the
// key: a line's text is only what the user reads, and a line made under another state of Restore
// directories, or equal to another line, still belongs to its own entry. Moves SelectionCursor there and
// tells whether that line was selected when Extract was pressed and is still unhandled.
static bool IsEntrySelected(int32_t ordinal) {
  int32_t line = ordinal >= 0 && ordinal < EntryLineCount ? EntryLines[ordinal] : -1;
  SelectionCursor = line;
  return line >= 0 && LineStates[line] == LineWaiting;
}

// ---------------------------------------------------------------------------------------------------------
// The steps of one entry.

// The path without its first character when that is '\'; only one is removed.
static Text StripLeadingBackslash(const Text& path) {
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
  bool passed = StoredPassword.Length > 0 && CheckEntryPassword(block, StoredPassword.Chars, StoredPassword.Length);
  if (!passed) CatchUpStatusLine();
  for (int attempt = 0; !passed && attempt < PasswordAttempts; ++attempt) {
    // A typed password that was refused is said to be wrong before the next question.
    if (attempt > 0) ShowMessage(WrongPassword, ErrorCaption);
    StoredPassword = AskPassword();
    passed = CheckEntryPassword(block, StoredPassword.Chars, StoredPassword.Length);
  }
  return passed;
}

// Whether the existing output file may be replaced under the overwrite policy (asking when the policy is
// to confirm); an entry passed over counts as done.
static bool MayReplaceOutput(const Text& outputPath) {
  bool replace = OverwriteMode == OverwriteWithoutAsking;
  if (OverwriteMode == ConfirmOverwrite) {
    CatchUpStatusLine();
    replace = AskOverwrite(NamePart(outputPath));
  }
  if (!replace) RecordOutcome(true);
  return replace;
}

// Opens a new file beside outputPath, in the same directory (also when the path is relative), under a name
// that no file has: the entry is written there while the existing file stays as it was. The name is '~'
// and hex digits, as long as the file's own name up to 12 characters (one hex digit for a name of one), so
// it fits wherever the file fits. NoFile when none can be made.
static FileHandle CreateTemporaryBeside(const Text& outputPath, Text& temporaryPath) {
  static const char Digits[] = "0123456789abcdef";
  int nameStart = EntryNameStart(outputPath);
  int length = outputPath.Length - nameStart;
  if (length > 12) length = 12;
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t n = ++TemporaryCounter;
    temporaryPath = outputPath;
    temporaryPath.Length = nameStart + length;
    char* name = temporaryPath.Chars + nameStart;
    name[length] = 0;
    for (int i = length - 1; i >= 0; --i, n >>= 4) name[i] = Digits[n & 15];
    if (length > 1) name[0] = '~';
    FileHandle file = CreateNewFileForWriting(temporaryPath.Chars);
    if (file != NoFile) return file;
    if (!PathExists(temporaryPath.Chars)) return NoFile;  // not a name clash: no temporary file can be made
  }
  return NoFile;
}

// Whether the destination itself takes no files, so that every entry would fail as this one did: it is no
// directory (a drive that does not exist, a file in its place, a directory that could not be made), or a
// file directly in it was refused for want of permission or of a writable medium (refused: what the failed
// creation said).
static bool DestinationRefuses(bool directlyInDestination, bool refused) {
  Text destination = TextFromBuffer(ExtractPath);
  if (destination.Length > 0 && !IsDirectory(destination)) return true;
  return directlyInDestination && refused;
}

// Opens the entry's output file as OutputHandle: a new file at outputPath (the destination, then relative),
// or, when the entry's own file stands there and the policy lets the entry replace it, a temporary file
// beside it (replacing then true). NoFile, with the outcome recorded, when the entry is passed over or
// nothing can be opened; the walk then goes on, unless the destination itself takes no files: that is said
// once, and the walk ends.
static EntryOutcome OpenOutput(const Text& outputPath, const Text& relative, Text& temporaryPath,
                               bool& replacing) {
  replacing = false;
  // One call both tests whether the file exists and creates it when it does not. It comes before the
  // directory: a test of the directory costs about as much as the creation, and every file but the first
  // of each directory finds it made. When the creation fails, the directory is made and it is tried again.
  Sink.OutputHandle = CreateNewFileForWriting(outputPath.Chars);
  if (Sink.OutputHandle == NoFile) {
    CreateDirectoryChain(DirectoryPart(outputPath));
    Sink.OutputHandle = CreateNewFileForWriting(outputPath.Chars);
  }
  if (Sink.OutputHandle != NoFile) return NextEntry;
  bool refused = LastFailureWasRefusal();  // before any other call replaces the cause
  // A file found only through another name (an 8.3 short name) is another file: never asked about under the
  // entry's name, never passed over as if it were the entry's, never replaced. It is refused below.
  int found = FindOwnName(outputPath, relative);
  if (found > 0) {
    if (!MayReplaceOutput(outputPath)) return NextEntry;
    // A directory, or a read-only file, cannot be replaced: said before anything is decoded.
    if (!IsDirectory(outputPath) && !IsReadOnlyFile(outputPath)) {
      Sink.OutputHandle = CreateTemporaryBeside(outputPath, temporaryPath);
      replacing = Sink.OutputHandle != NoFile;
      if (replacing) return NextEntry;
    }
  } else if (found == 0 && DestinationRefuses(EntryNameStart(relative) == 0, refused)) {
    RefuseEntry(ExtractPath, CouldntOpenCaption);
    return EndWalkAtOnce;
  }
  RefuseEntry(outputPath.Chars, CouldntOpenCaption);
  return NextEntry;
}

// The entry's data, decoded into OutputHandle (a temporary file when replacing) and checked; a file is
// replaced only by content that passed its check, and the temporary file never stays behind. True when the
// entry came out right.
static bool WriteEntry(const Text& outputPath, int32_t entryStart, bool replacing, const Text& temporaryPath) {
  // A long decode keeps the window from being serviced: the line names the entry before it starts.
  if (LocalHeader.UncompressedSize >= LongEntrySize) CatchUpStatusLine();
  LetOneMessageThrough();
  SeekArchive(EntryDataStart(entryStart));
  DiskFull = false;
  bool passed = DecodeCurrentEntry();
  FileHandle output = Sink.OutputHandle;
  Sink.OutputHandle = NoFile;  // closed below, whatever else happens
  GiveEntryTime(output);
  bool full = DiskFull;
  // A check that failed on data that was all written is the data's fault; output lost to a full disk is not.
  if (!passed && !full) CrcFailed = true;
  if (!CloseFile(output)) {
    Tell(outputPath.Chars, ErrorClosingCaption);
    passed = false;  // what the file holds is not known
  }
  if (full) {
    Tell(outputPath.Chars, DiskFullCaption);
    passed = false;
  }
  if (replacing) {
    if (passed && !ReplaceFileWith(outputPath.Chars, temporaryPath.Chars)) {
      Tell(outputPath.Chars, CouldntOpenCaption);
      passed = false;
    }
    if (!passed) RemoveFile(temporaryPath.Chars);
  }
  // Read-only and hidden as the entry asks, once the file holds what it should (a replaced file keeps its
  // own attributes and takes the entry's besides). A test writes no file.
  uint32_t attributes = EntryAttributes();
  if (passed && attributes && !TestOnly) AddFileAttributes(outputPath.Chars, attributes);
  return passed;
}

EntryOutcome ExtractEntry(const Text& path, EntryKind kind, int32_t ordinal) {
  // An entry that names no file (a directory entry) has no line. With Restore directories on (off, its
  // path is empty) its folder is made by every extraction, under the rules of a file's path, and gets its
  // time at the end of the walk; one that cannot be made is said as a file is. The files in it fail on
  // their own lines, so the verdict stays that of the lines.
  bool folder = EntryNameStart(path) == path.Length;
  bool selected = IsEntrySelected(folder ? -1 : ordinal);
  // A damaged directory entry makes nothing, and the verdict names it: the archive is damaged.
  if (folder && kind == EntryDamaged) SkipEntry(DamagedHeader, path);
  if (folder ? kind != EntryFolder || path.Length < 2 : !selected) return NextEntry;
  MetSelectedEntry = true;

  // A damaged entry is never extracted: its line stays selected, the verdict names it, the walk goes on.
  if (kind == EntryDamaged) {
    SkipEntry(DamagedHeader, path);
    return NextEntry;
  }
  // Data whose end cannot be told leaves nothing to extract: the box says so, the line stays selected and
  // the walk ends there with the verdict.
  if (kind == EntryDataUnlocated) {
    char message[TextCapacity + sizeof SizeNotInHeader];  // a decoded path is longer than its stored bytes
    PutText(PutText(message, path.Chars), SizeNotInHeader);
    RefuseEntry(message, UnableToExtractCaption);
    return DataUnknown;
  }

  Text outputPath = TextFromBuffer(ExtractPath);
  AppendBackslash(outputPath.Chars);
  outputPath.Length = CStrLength(outputPath.Chars);
  Text relative = StripLeadingBackslash(path);
  if (folder) relative.Chars[--relative.Length] = 0;  // the last '\'
  // A path that would leave the destination, or name anything but a plain file below it, is refused like an
  // output file that cannot be created, before any directory is made for it or a password asked. One too
  // long for the buffer is named by its line, as it has no output path.
  bool fits = AppendText(outputPath, relative);
  if (!fits || !IsSafeEntryPath(relative)) {
    RefuseEntry(fits ? outputPath.Chars : path.Chars, CouldntOpenCaption);
    return NextEntry;
  }
  // From here on the line names the entry, so that every box and question is read against its name.
  ShowExtracting(outputPath);
  if (folder) {
    CreateDirectoryChain(outputPath);
    if (IsDirectory(outputPath))
      RememberFolderTime(outputPath);
    else
      RefuseEntry(outputPath.Chars, CouldntOpenCaption);
    return NextEntry;
  }
  // An entry that cannot be extracted (its method, or strong or AES encryption, which no password opens) is
  // said so before any question: it creates nothing, never touches a file, and is not done whatever the
  // overwrite policy would have said. Its data's end is known, so the walk goes on.
  uint16_t method = LocalHeader.Method;
  const char* unsupported = (LocalHeader.Flags & FlagStrongEncryption) || method == MethodAes ? UnsupportedEncryption
                            : kind == EntryMethodRefused ? UnsupportedMethod
                                                         : nullptr;
  if (unsupported) {
    Tell(unsupported, UnableToExtractCaption);
    SkipEntry(unsupported, path);
    return NextEntry;
  }
  if ((LocalHeader.Flags & FlagEncrypted) && !OpenEncryptedEntry()) {
    PasswordRefused = true;
    RecordOutcome(false);
    return PassOverLockedEntries ? NextEntry : EndWalkWithVerdict;
  }

  Text temporaryPath;
  bool replacing = false;
  EntryOutcome opened = NextEntry;
  if (TestOnly)
    Sink.OutputHandle = CreateFileForWriting("NUL");
  else
    opened = OpenOutput(outputPath, relative, temporaryPath, replacing);
  if (Sink.OutputHandle == NoFile) return opened;
  RecordOutcome(WriteEntry(outputPath, EntryStart, replacing, temporaryPath));
  return NextEntry;
}

void ShowClosingVerdict(bool walkComplete) {
  if (!MetSelectedEntry) return;
  bool linesDone = AllLinesDone();
  bool allDone = linesDone && SkippedLine[0] == 0;
  const char* text = TestOnly ? TestPassed : AllPassed;
  const char* caption = DoneCaption;
  const char* status = TestOnly ? TestPassed : AllPassedStatus;
  char message[VerdictSize];
  if (!walkComplete || !allDone) {
    // The cause, when the walk ended early, then what became of the lines: a failed check, or lines whose
    // entries were not extracted (each already told why), or none left.
    const char* lines = CrcFailed ? SomeFailed : linesDone ? ListedPassed : NotExtracted;
    char* at = message;
    if (!walkComplete) at = PutText(PutText(at, ArchiveReadOnlyInPart), MayBeMissing);
    if (PasswordRefused) at = PutText(at, WrongPassword);
    if (at != message) *at++ = '\n';
    PutText(PutText(at, SkippedLine), lines);
    text = message;
    caption = ErrorCaption;
    status = CrcFailed ? SomeFailedStatus : lines;
  }
  ShowMessage(text, caption);
  SetStatusLine(status);
}
