// The --exclude patterns: the shell's pattern matching, and the runs of components a pattern is tried on.
#include "exclude.h"

#include "name_rules.h"

void AddExcludePattern(ExcludePatterns& patterns, std::string pattern, bool noCase) {
#ifdef _WIN32
  for (char& c : pattern)
    if (c == '\\') c = '/';
#endif
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  if (noCase)
    patterns.NoCase.push_back(UpperCaseAscii(pattern));
  else
    patterns.Exact.push_back(pattern);
}

bool IsLeftOut(const std::string& name, const ExcludePatterns& patterns) {
  return IsExcluded(name, patterns.Exact) ||
         (!patterns.NoCase.empty() && IsExcluded(UpperCaseAscii(name), patterns.NoCase));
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
  std::vector<std::string> parts = NameComponents(whole);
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
