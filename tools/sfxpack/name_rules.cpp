#include "name_rules.h"

#include <vector>

#include "../../text/path_text.h"

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The components between separators; an empty text between two separators is an empty component.
static std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (IsSeparator(c))
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Windows opens a device, not a file, for these names whatever the directory and whatever follows a dot:
// CON, PRN, AUX, NUL, COM1-9, LPT1-9, and COM and LPT with a superscript 1, 2 or 3, in UTF-8 (C2 B9, C2 B2,
// C2 B3) or, for a name that the stub reads in the ANSI code page, the bytes B9, B2, B3 of Windows-1252.
// CONIN$ and CONOUT$ name the console.
static bool IsReservedDeviceName(const std::string& component) {
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  for (char& c : base) c = UpperAscii(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  std::string digit = base.substr(3);
  if (digit.size() == 1) {
    unsigned char d = static_cast<unsigned char>(digit[0]);
    return (d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
  }
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Why a path breaks one of the rules of the stub's kind, in words; the stub's own verdict is the one of
// IsSafeEntryPath, and the packer adds the forms that a name without the UTF-8 mark takes on Windows (the
// superscripts' ANSI bytes).
static std::string RefusalReason(const std::string& path) {
  std::string rest = path;
  if (!rest.empty() && IsSeparator(rest[0])) rest.erase(0, 1);
  if (!rest.empty() && IsSeparator(rest[0])) return "a second leading separator (a UNC or rooted path)";
  if (rest.find(':') != std::string::npos) return "':' in the name (a drive or an alternate data stream)";
  for (char c : rest) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20) return "a control character in the name";
    if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
      return std::string("the character '") + c + "', which Windows file names cannot hold";
  }
  std::vector<std::string> parts = Components(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // The last component of a directory entry is empty; empty components elsewhere are the packer's concern.
    if (part.empty()) continue;
    if (part == "..") return "a '..' component";
    if (part.back() == '.' || part.back() == ' ')
      return "the component '" + part + "' ends in a dot or a space, which Windows drops";
    if (IsReservedDeviceName(part)) return "'" + part + "' is a reserved device name on Windows";
  }
  return "";
}

std::string StubNameRefusal(const std::string& path) {
  // The stub's own check, on the path as the stub uses it: '\' separators, one leading '\' stripped. A
  // directory entry is judged by its folder path, without the final separator.
  Text relative = TextFromBuffer(path.c_str());
  ToBackslashes(relative.Chars);
  int start = relative.Length > 0 && relative.Chars[0] == '\\' ? 1 : 0;
  int length = relative.Length - start;
  if (length > 1 && relative.Chars[start + length - 1] == '\\') --length;
  Text judged = StringFromBytes(reinterpret_cast<const uint8_t*>(relative.Chars + start),
                                static_cast<uint16_t>(length));
  if (IsSafeEntryPath(judged)) return "";
  std::string reason = RefusalReason(path);
  return reason.empty() ? "a path the stub refuses to write" : reason;
}

std::string PackerNameRefusal(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name.find('\0') != std::string::npos) return "a NUL byte in the name";
  if (name.size() > LongestStubName)
    return "a name of " + std::to_string(name.size()) + " bytes; the stub reads at most " +
           std::to_string(LongestStubName);
  if (name[0] == '/') return "an absolute path";
  if (name.find('\\') != std::string::npos) return "a backslash in the name, which the stub takes for a separator";
  std::string stub = StubNameRefusal(name);
  if (stub.empty()) stub = RefusalReason(name);
  if (!stub.empty()) return stub;
  std::vector<std::string> parts = Components(name);
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].empty() && i + 1 < parts.size()) return "an empty component ('//')";
  if (name == "/") return "an absolute path";
  return "";
}

std::string UpperCaseAscii(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

std::string FoldedName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = c == '\\' ? '/' : UpperAscii(c);
  return folded;
}

// Whether the one pattern element at pattern[at] (a character, '?', a set or an escaped character) matches c;
// next is where the element after it starts.
static bool MatchesElement(const std::string& pattern, size_t at, char c, size_t& next) {
  char first = pattern[at];
  next = at + 1;
  if (first == '?') return true;
  if (first == '\\' && at + 1 < pattern.size()) {
    next = at + 2;
    return pattern[at + 1] == c;
  }
  if (first != '[') return first == c;
  size_t i = at + 1;
  bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  size_t start = i;
  bool inSet = false;
  unsigned char u = static_cast<unsigned char>(c);
  for (; i < pattern.size() && (pattern[i] != ']' || i == start); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    unsigned char low = static_cast<unsigned char>(pattern[i]), high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = static_cast<unsigned char>(pattern[i + 2]);
      i += 2;
    }
    if (u >= low && u <= high) inSet = true;
  }
  if (i >= pattern.size()) return first == c;  // no closing ']': the '[' stands for itself
  next = i + 1;
  return inSet != negated;
}

bool MatchesPattern(const std::string& pattern, const std::string& text) {
  // Left to right; on a mismatch after a '*', that '*' takes one more character and the rest is tried again.
  size_t p = 0, t = 0, afterStar = std::string::npos, starText = 0;
  while (t < text.size()) {
    size_t next = 0;
    if (p < pattern.size() && pattern[p] == '*') {
      afterStar = ++p;
      starText = t;
    } else if (p < pattern.size() && MatchesElement(pattern, p, text[t], next)) {
      p = next;
      ++t;
    } else if (afterStar != std::string::npos) {
      p = afterStar;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsExcluded(const std::string& name, const std::vector<std::string>& patterns) {
  std::string whole = name;
  if (!whole.empty() && whole.back() == '/') whole.pop_back();
  // Every run of whole components: "docs/*.tmp" finds mydocs/docs/a.tmp as it finds docs/a.tmp, and a run
  // that ends at a folder leaves out the folder with everything in it.
  std::vector<std::string> parts = Components(whole);
  for (size_t first = 0; first < parts.size(); ++first) {
    std::string run;
    for (size_t last = first; last < parts.size(); ++last) {
      run += (last > first ? "/" : "") + parts[last];
      for (const std::string& pattern : patterns)
        if (MatchesPattern(pattern, run)) return true;
    }
  }
  return false;
}
