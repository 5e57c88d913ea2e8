// Every text that the stub shows to the user, each once: the messages and captions of its boxes, the
// status line's texts, and the two names that the dialog templates share with the code. The resource
// compiler reads this file too (through resource_ids.h), so the shared names are #defines and the rest is
// hidden from it.
#pragma once

#define ProductName "Quillet Self Extractor"
// The StatusLine's first text: the maker's one-line notice.
#define MakerNotice "Quillet Self Extractor - a self-extracting ZIP archive"

#ifndef RC_INVOKED
// Captions.
inline constexpr char ErrorCaption[] = "Error";
inline constexpr char NoEntriesCaption[] = "Error...";
inline constexpr char ArchiveErrorCaption[] = "Archive error..";
inline constexpr char CouldntOpenCaption[] = "Couldn't open...";
inline constexpr char UnableToExtractCaption[] = "Unable to extract...";
inline constexpr char ErrorClosingCaption[] = "Error Closing...";
inline constexpr char DoneCaption[] = "Done";
inline constexpr char DiskFullCaption[] = "Disk full...";

// Start-up and shutdown.
inline constexpr char NoArchiveFound[] = "Couldn't find archive.";
inline constexpr char ErrorClosingArchive[] = "Error closing archive";

// The walk.
inline constexpr char ErrorFindingArchive[] = "Error finding attached archive.";
inline constexpr char ErrorRetrievingName[] = "Error retreiving filename.";
inline constexpr char NoEntriesFound[] = "Can't read archive header";
inline constexpr char ArchiveReadOnlyInPart[] = "Couldn't read the archive past the listed files.";

// Extraction and its verdict.
inline constexpr char UnsupportedMethod[] = "Unsupported compression method";
inline constexpr char UnsupportedEncryption[] = "Unsupported encryption";
inline constexpr char WrongPassword[] = "Wrong password.";
// After the entry's path, for an entry whose data cannot be located.
inline constexpr char SizeNotInHeader[] = ": its size is unknown.";
inline constexpr char ExtractingPrefix[] = "Extracting: ";
inline constexpr char AllPassed[] = "Extraction completed successfully.";
inline constexpr char AllPassedStatus[] = "CRC validation passed on all file(s). Extraction successful.";
inline constexpr char SomeFailed[] = "The highlighted file(s) failed CRC validation.";
inline constexpr char SomeFailedStatus[] = "The remaining highlighted file(s) failed CRC validation.";
// The verdict of an extraction that ended otherwise: its cause (ArchiveReadOnlyInPart and MayBeMissing, or
// WrongPassword), then what became of the lines.
inline constexpr char MayBeMissing[] = " Files after them may be missing.";
inline constexpr char ListedPassed[] = "The listed file(s) passed CRC validation.";
inline constexpr char NotExtracted[] = "The highlighted file(s) were not extracted.";

// The dialogs.
inline constexpr char AlreadyExists[] = "...already exists, overwrite?";
inline constexpr char CouldntCreateDirectory[] = "Couldn't create directory";
#endif
