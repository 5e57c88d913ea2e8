/*
 * Builds, joins and cuts paths held as Text, keeping Length equal to the characters before the
 * NUL. New values pass through TextFromRun, which silently cuts at TextCapacity, whereas
 * AppendText refuses an overflow. AppendBackslash edits a bare buffer, so a Text's Length must be
 * measured again afterwards.
 */
#include "path_text.h"

static bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

static Text TextFromRun(const char* chars, int count) {
  Text text;
  if (count > TextCapacity) count = TextCapacity;
  if (count < 0) count = 0;
  for (int i = 0; i < count; ++i) text.Chars[i] = chars[i];
  text.Chars[count] = 0;
  text.Length = count;
  return text;
}

Text TextFromBuffer(const char* buffer) { return TextFromRun(buffer, CStrLength(buffer)); }

bool AppendText(Text& text, const Text& tail) {
  // On refusal text stays unchanged.
  if (text.Length + tail.Length > TextCapacity) return false;
  for (int i = 0; i <= tail.Length; ++i) text.Chars[text.Length + i] = tail.Chars[i];
  text.Length += tail.Length;
  return true;
}

int CStrLength(const char* buffer) {
  int n = 0;
  while (buffer[n]) ++n;
  return n;
}

Text StringFromBytes(const uint8_t* bytes, uint16_t count) {
  int n = 0;
  while (n < count && bytes[n]) ++n;
  return TextFromRun(reinterpret_cast<const char*>(bytes), n);
}

void ToBackslashes(char* buffer) {
  for (; *buffer; ++buffer) {
    if (*buffer == '/') *buffer = '\\';
  }
}

// The buffer needs one spare byte; an empty one stays empty, so no root path arises.
char* AppendBackslash(char* buffer) {
  int n = CStrLength(buffer);
  if (n >= 1 && buffer[n - 1] != '\\') {
    buffer[n] = '\\';
    buffer[n + 1] = 0;
  }
  return buffer;
}

// Position (counting from 1) of the last separator, or 0.
static int LastSeparator(const Text& path) {
  int n = path.Length;
  while (n > 0 && !IsSeparator(path.Chars[n - 1])) --n;
  return n;
}

Text DirectoryPart(const Text& path) {
  if (path.Length == 3) {
    for (int i = 0; i < 3; ++i) {
      if (path.Chars[i] == ':') return path;
    }
  }
  int n = LastSeparator(path);
  if (n > 0 && path.Chars[n - 1] != ':') {
    // "C:\a.txt" gives n = 3 and keeps "C:\"; "C:\dir\a.txt" gives n = 7, cut to "C:\dir".
    bool driveRoot = n == 3 && path.Chars[1] == ':';
    if (!driveRoot) --n;
  }
  return TextFromRun(path.Chars, n);
}

Text NamePart(const Text& path) {
  int n = LastSeparator(path);
  // Without a separator n is 0 and the whole path is the name.
  int count = path.Length - n;
  if (count > NamePartLimit) count = NamePartLimit;
  return TextFromRun(path.Chars + n, count);
}
