#include "extraction.h"

#include "../archive/archive.h"
#include "../decode/sink.h"
#include "../text/stub_texts.h"
#include "directories.h"
#include "entry_data.h"
#include "walk_dialog.h"

char ExtractPath[ExtractPathSize];
uint8_t OverwriteMode;
Text StoredPassword;
bool PassedPasswordStep = false;

// Attempts from the password dialog that each encrypted entry gets after the remembered password.
static const int PasswordAttempts = 3;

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

bool BeginExtraction() {
  PassedPasswordStep = false;
  LastDirectoryMade = false;
  StatusPending = false;
  StatusShownAt = Milliseconds() - StatusInterval;
  int32_t lines = ListLineCount();
  int32_t selected = SelectedLineCount();
  LineCount = lines > 0 ? lines : 0;
  EntryLineCount = ListedEntries;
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

// The first line with the path's text after SelectionCursor, wrapping round, that still waits for its
// entry; failing that, the first line with the text; -1 when there is none.
static int32_t SearchLine(const Text& path) {
  int32_t first = FindListLine(SelectionCursor, path);
  if (first < 0 || first >= LineCount) return -1;
  int32_t at = first;
  for (int32_t tried = 0; tried < LineCount; ++tried) {
    if (LineStates[at] == LineWaiting) return at;
    at = FindListLine(at, path);
    if (at < 0 || at >= LineCount || at == first) break;
  }
  return first;
}

bool IsEntrySelected(const Text& path, int32_t ordinal) {
  int32_t line = ordinal >= 0 && ordinal < EntryLineCount ? EntryLines[ordinal] : -1;
  // A line made under another state of Restore directories carries another text: then it is searched.
  if (line < 0 || line >= LineCount || !ListLineTextIs(line, path)) line = SearchLine(path);
  SelectionCursor = line;
  return line >= 0 && LineStates[line] == LineWaiting;
}

// ---------------------------------------------------------------------------------------------------------
// The steps of one entry.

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
  bool passed = StoredPassword.Length > 0 && CheckEntryPassword(block, StoredPassword.Chars, StoredPassword.Length);
  if (!passed) CatchUpStatusLine();
  for (int attempt = 0; !passed && attempt < PasswordAttempts; ++attempt) {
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

// Makes the output file's directory, once for a run of entries in the same directory.
static void MakeOutputDirectory(const Text& outputPath) {
  Text directory = DirectoryPart(outputPath);
  if (LastDirectoryMade && SameText(directory, LastDirectory)) return;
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
static FileHandle OpenOutput(const Text& outputPath, Text& temporaryPath, bool& replacing) {
  replacing = false;
  MakeOutputDirectory(outputPath);
  // One call both tests whether the file exists and creates it when it does not.
  FileHandle file = CreateNewFileForWriting(outputPath.Chars);
  if (file != NoFile) return file;
  if (PathExists(outputPath.Chars)) {
    if (!MayReplaceOutput(outputPath)) return NoFile;
    // A directory, or a read-only file, cannot be replaced: said before anything is decoded.
    if (!IsDirectory(outputPath) && !IsReadOnlyFile(outputPath)) {
      file = CreateTemporaryBeside(outputPath, temporaryPath);
      replacing = file != NoFile;
    }
  }
  if (file == NoFile) {
    Tell(outputPath.Chars, CouldntOpenCaption);
    RecordOutcome(false);
  }
  return file;
}

// An entry whose method cannot be extracted: passed over when its file exists and the policy says so;
// otherwise the message, nothing created, and the walk ends.
static EntryOutcome RefuseMethod(const Text& outputPath) {
  if (PathExists(outputPath.Chars) && !MayReplaceOutput(outputPath)) return NextEntry;
  Tell(UnsupportedMethod, UnableToExtractCaption);
  RecordOutcome(false);
  return EndWalkAtOnce;
}

EntryOutcome ExtractEntry(const Text& path, int32_t entryStart, int32_t ordinal) {
  // An entry that names no file (a directory entry) has no line.
  if (NamePart(path).Length == 0) return NextEntry;
  if (!IsEntrySelected(path, ordinal)) return NextEntry;

  // Data whose end cannot be told leaves nothing to extract: the line stays selected and the walk ends
  // there with the verdict.
  if (EntryDataUnknown()) {
    PassedPasswordStep = true;
    RecordOutcome(false);
    return DataUnknown;
  }
  if (LocalHeader.Flags & FlagEncrypted) {
    PassedPasswordStep = OpenEncryptedEntry();
    if (!PassedPasswordStep) {
      RecordOutcome(false);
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
    Tell(outputPath.Chars, CouldntOpenCaption);
    RecordOutcome(false);
    return NextEntry;
  }
  // The policy comes before the method: an existing file passed over is passed over whatever its entry
  // holds, and an entry that cannot be extracted creates nothing and never touches a file.
  if (LocalHeader.Method != MethodStored && LocalHeader.Method != MethodDeflated) return RefuseMethod(outputPath);

  Text temporaryPath;
  bool replacing = false;
  OutputHandle = OpenOutput(outputPath, temporaryPath, replacing);
  if (OutputHandle == NoFile) return NextEntry;
  ShowExtracting(outputPath);
  LetOneMessageThrough();

  SeekArchive(EntryDataStart(entryStart));
  bool passed = DecodeCurrentEntry();
  if (!CloseFile(OutputHandle)) {
    Tell(outputPath.Chars, ErrorClosingCaption);
    passed = false;  // what the file holds is not known
  }
  OutputHandle = NoFile;
  // The file that stood there is replaced only by content that passed its check; the temporary file never
  // stays behind.
  if (replacing) {
    if (passed && !ReplaceFileWith(outputPath.Chars, temporaryPath.Chars)) {
      Tell(outputPath.Chars, CouldntOpenCaption);
      passed = false;
    }
    if (!passed) RemoveFile(temporaryPath.Chars);
  }
  RecordOutcome(passed);
  return NextEntry;
}

void ShowClosingVerdict(bool walkComplete) {
  if (!PassedPasswordStep) return;
  bool success = walkComplete && AllLinesDone();
  ShowMessage(success ? AllPassed : SomeFailed, success ? DoneCaption : ErrorCaption);
  SetStatusLine(success ? AllPassedStatus : SomeFailedStatus);
}
