// Text and the path operations over it that need no file system: the counted text that names, paths and
// passwords travel in, and the separator rules of the paths that the system hands to Win32. Names and
// paths are UTF-8 from the archive's name on (the platform layer turns them into the wide text of the file
// calls); a password stays in the bytes it was typed in.
#pragma once
#include <stdint.h>

// Counted text with room for any path that a file call can open (its 260 UTF-16 units are at most 780
// bytes of UTF-8): a destination of 255 characters, a separator and an entry path, or
// the chooser's 259-character base and a typed name. An entry name whose reading is longer ends in '?'
// (ConvertEntryName), and is refused at its file. Always NUL-terminated, so Chars can go straight to the
// platform's file functions.
const int TextCapacity = 1023;
struct Text {
  int Length;
  char Chars[TextCapacity + 1];
};

// Text from a NUL-terminated buffer, cut at TextCapacity.
Text TextFromBuffer(const char* buffer);

// Appends tail to text; false, leaving text unchanged, when the result would not fit.
bool AppendText(Text& text, const Text& tail);

// Number of bytes before the first NUL.
int CStrLength(const char* buffer);

// count bytes as text, cut just before the first NUL.
Text StringFromBytes(const uint8_t* bytes, uint16_t count);

// Every '/' up to the terminating NUL becomes '\'.
void ToBackslashes(char* buffer);

// Appends '\' to a non-empty buffer that does not end in one; the buffer needs room for two more bytes.
char* AppendBackslash(char* buffer);

// The directory part of a path: everything before the last '\', '/' or ':'; a colon stays, and a drive
// root (C:\, or any three-character text with a colon) is its own directory part.
Text DirectoryPart(const Text& path);

// The text after the last '\', '/' or ':' (the whole path when there is none), at most 255 characters
// (whole UTF-8 sequences: a character is never cut in two).
const int NamePartLimit = 255;
Text NamePart(const Text& path);

// The name part of an entry path: the text after its last '\' or '/', whole. A ':' in an entry name
// separates nothing (it names no drive there): such a name keeps it, and is refused whole.
Text EntryNamePart(const Text& path);
// Where the name part of an entry path begins: just after its last '\\' or '/', or 0.
int EntryNameStart(const Text& path);

// Whether an entry path, as it will be appended below the destination (separators already '\', the one
// leading '\' already stripped), names a plain file strictly inside the destination. Refused: a ':' anywhere
// (a drive, an alternate data stream), a leading '\' (UNC, device and rooted paths), an empty path, a
// component ending in '.' or ' ' (Windows drops those characters, so "d." and "x.exe " alias other names,
// and "." and ".." climb), and a component that names a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM1-9, LPT1-9 and COM/LPT with a superscript 1, 2 or 3 (U+00B9, U+00B2, U+00B3); in any case, with any
// extension), and any character that no Windows file name may hold ('?', '*', '<', '>', '"', '|', control
// characters 1 to 31). The path is UTF-8, as the file calls will see it: every one of these characters is
// ASCII there, so no byte of a longer character can be taken for one.
bool IsSafeEntryPath(const Text& relative);
