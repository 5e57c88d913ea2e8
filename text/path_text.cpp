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
    bool driveRoot = n == 3 && path.Chars[1] == ':';
    if (!driveRoot) --n;
  }
  return TextFromRun(path.Chars, n);
}

static bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text from n on, at most NamePartLimit characters: the cut falls before the lead byte of the 256th.
static Text NameAfter(const Text& path, int n) {
  int count = 0;
  for (int characters = 0; n + count < path.Length; ++count) {
    if (!IsContinuationByte(path.Chars[n + count]) && ++characters > NamePartLimit) break;
  }
  return TextFromRun(path.Chars + n, count);
}

Text NamePart(const Text& path) { return NameAfter(path, LastSeparator(path)); }

int EntryNameStart(const Text& path) {
  int n = path.Length;
  while (n > 0 && path.Chars[n - 1] != '\\' && path.Chars[n - 1] != '/') --n;
  return n;
}

// Whole, however long: the list line and the output file carry the entry's own name (a name longer than a
// file system takes is refused when its file is opened, never written under a shorter one).
Text EntryNamePart(const Text& path) {
  int start = EntryNameStart(path);
  return TextFromRun(path.Chars + start, path.Length - start);
}

static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether chars[0..count) equals the upper-case word, without regard to case.
static bool SameWord(const char* chars, int count, const char* word) {
  int i = 0;
  for (; i < count && word[i]; ++i) {
    if (Upper(chars[i]) != word[i]) return false;
  }
  return i == count && word[i] == 0;
}

// Whether the component is a device name: Windows opens the device for it whatever the extension, and
// also when spaces stand before the extension.
static bool IsDeviceName(const char* chars, int count) {
  int base = 0;
  while (base < count && chars[base] != '.') ++base;
  while (base > 0 && chars[base - 1] == ' ') --base;
  if (SameWord(chars, base, "CON") || SameWord(chars, base, "PRN") || SameWord(chars, base, "AUX") ||
      SameWord(chars, base, "NUL") || SameWord(chars, base, "CONIN$") || SameWord(chars, base, "CONOUT$")) {
    return true;
  }
  if (base < 4 || !(SameWord(chars, 3, "COM") || SameWord(chars, 3, "LPT"))) return false;
  // The digits 1 to 9, and the superscripts 1, 2 and 3 (U+00B9, U+00B2, U+00B3: C2 B9, C2 B2, C2 B3).
  unsigned char digit = static_cast<unsigned char>(chars[3]);
  if (base == 4) return digit >= '1' && digit <= '9';
  unsigned char second = static_cast<unsigned char>(chars[4]);
  return base == 5 && digit == 0xC2 && (second == 0xB9 || second == 0xB2 || second == 0xB3);
}

// Characters that no Windows file name may hold. The search behind PathExists takes '?' and '*' as
// wildcards, so such a name could "exist" through another file, and '<', '>' and '"' are wildcards of the
// file system's own; '|' and the control characters are simply refused by it.
static bool IsForbiddenInName(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || c == '?' || c == '*' || c == '<' || c == '>' || c == '"' || c == '|';
}

bool IsSafeEntryPath(const Text& relative) {
  if (relative.Length == 0 || relative.Chars[0] == '\\') return false;
  int start = 0;
  for (int i = 0; i <= relative.Length; ++i) {
    char c = relative.Chars[i];
    if (c == ':' || (i < relative.Length && IsForbiddenInName(c))) return false;
    if (c != '\\' && c != 0) continue;
    int count = i - start;
    // An empty component (a doubled '\') names nothing; Windows folds it away.
    if (count > 0) {
      char last = relative.Chars[i - 1];
      if (last == '.' || last == ' ' || IsDeviceName(relative.Chars + start, count)) return false;
    } else if (c == 0) {
      return false;  // a path ending in '\' names a directory, not a file
    }
    start = i + 1;
  }
  return true;
}
