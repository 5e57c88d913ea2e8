#include "name_rules.h"

#include "../../archive/archive.h"
#include "../../text/path_text.h"

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string> NameComponents(const std::string& path) {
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
  std::vector<std::string> parts = NameComponents(rest);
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

std::string PackerNameRefusal(const std::string& name, size_t storedLength) {
  if (name.empty()) return "an empty name";
  if (name.find('\0') != std::string::npos) return "a NUL byte in the name";
  size_t stored = storedLength == std::string::npos ? name.size() : storedLength;
  if (stored > static_cast<size_t>(NameBufferSize))
    return "a name of " + std::to_string(stored) + " bytes; the stub reads at most " +
           std::to_string(NameBufferSize);
  // The stub holds a name of at most TextCapacity bytes whole, and Windows a component of at most 255
  // UTF-16 units: anything longer is refused at its file.
  if (name.size() > static_cast<size_t>(TextCapacity))
    return "a name of " + std::to_string(name.size()) + " bytes; the stub holds at most " +
           std::to_string(TextCapacity);
  for (const std::string& part : NameComponents(name)) {
    size_t units = 0;
    for (unsigned char c : part)
      if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;  // a character beyond U+FFFF takes two units
    if (units > LongestComponent)
      return "a component of " + std::to_string(units) + " characters; Windows takes at most " +
             std::to_string(LongestComponent);
  }
  if (name[0] == '/') return "an absolute path";
  if (name.find('\\') != std::string::npos) return "a backslash in the name, which the stub takes for a separator";
  std::string stub = StubNameRefusal(name);
  if (stub.empty()) stub = RefusalReason(name);
  if (!stub.empty()) return stub;
  std::vector<std::string> parts = NameComponents(name);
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
