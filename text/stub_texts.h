// Every text that the stub shows to the user, each once: the messages and captions of its boxes, the
// status line's texts, and the two names that the dialog templates share with the code. The resource
// compiler reads this file too (through resource_ids.h), so the shared names are #defines and the rest is
// hidden from it.
#pragma once

#define ProductName "Quillet Self Extractor"
// The StatusLine's first text: the maker's one-line notice.
#define MakerNotice "Quillet Self Extractor - a self-extracting ZIP archive"

#ifndef RC_INVOKED
// Each text is a plain byte array: without the attribute the compiler aligns every array of 32 bytes or more
// to 32 bytes, which pads the stub with up to 31 zero bytes per text.
#define StubText __attribute__((aligned(1))) inline constexpr char

// Captions.
StubText ErrorCaption[] = "Error";
StubText NoEntriesCaption[] = "Error...";
StubText ArchiveErrorCaption[] = "Archive error..";
StubText CouldntOpenCaption[] = "Couldn't open...";
StubText UnableToExtractCaption[] = "Unable to extract...";
StubText ErrorClosingCaption[] = "Error Closing...";
StubText DoneCaption[] = "Done";
StubText DiskFullCaption[] = "Disk full...";

// Start-up and shutdown.
StubText NoArchiveFound[] = "Couldn't find archive.";
StubText ErrorClosingArchive[] = "Error closing archive";

// The walk.
StubText ErrorFindingArchive[] = "Error finding attached archive.";
StubText ErrorRetrievingName[] = "Error retreiving filename.";
StubText NoEntriesFound[] = "Can't read archive header";
StubText ArchiveReadOnlyInPart[] = "Couldn't read the archive past the listed files.";
// An archive that the stub refuses, nothing of it listed: what it cannot read, or one whose last end record,
// directory or entries' places are unusable.
StubText LargeArchive[] = "ZIP64 and files of 2 GB or more are not supported.";
StubText ArchiveDamaged[] = "The archive is damaged.";
// With the entries of the central directory whose local headers could be read, and all its entries.
StubText EntriesReadFormat[] = "Entries read: %d of %d";

// Extraction and its verdict.
StubText NoFileSelected[] = "No file selected.";
StubText UnsupportedMethod[] = "Unsupported compression method";
StubText UnsupportedEncryption[] = "Unsupported encryption";
StubText WrongPassword[] = "Wrong password.";
// In the verdict, for the first selected entry whose local header disagrees with the central directory, and
// for the first of a method or encryption that the stub cannot extract (UnsupportedMethod,
// UnsupportedEncryption): the cause, SkippedSeparator, and the entry's list line.
StubText DamagedHeader[] = "Damaged header";
StubText SkippedSeparator[] = ", skipped: ";
// After the entry's path, for an entry whose data cannot be located.
StubText SizeNotInHeader[] = ": its size is unknown.";
StubText ExtractingPrefix[] = "Extracting: ";
StubText AllPassed[] = "Extraction completed successfully.";
StubText AllPassedStatus[] = "CRC validation passed on all file(s). Extraction successful.";
// A test's success (/t), in the box and the status line: nothing was extracted, so it never says so.
StubText TestPassed[] = "Test completed: every file passed its CRC check.";
StubText SomeFailed[] = "The highlighted file(s) failed CRC validation.";
StubText SomeFailedStatus[] = "The remaining highlighted file(s) failed CRC validation.";
// The verdict of an extraction that ended otherwise: its cause (ArchiveReadOnlyInPart and MayBeMissing, or
// WrongPassword), then what became of the lines.
StubText MayBeMissing[] = " Files after them may be missing.";
StubText ListedPassed[] = "The listed file(s) passed CRC validation.";
StubText NotExtracted[] = "The highlighted file(s) were not extracted.";

// The command line: the box for /? and for a bad command line.
StubText SwitchList[] = "/d PATH /o /n /s /p PASSWORD /flat /t";

// The dialogs.
StubText AlreadyExists[] = "...already exists, overwrite?";
StubText CouldntCreateDirectory[] = "Couldn't create directory";
#endif
