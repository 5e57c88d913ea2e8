// The --exclude and --exclude-nocase patterns: shell patterns matched against stored names, whole or in a
// run of their components.
#pragma once
#include <string>
#include <vector>

// The patterns of a run: those of --exclude as given, those of --exclude-nocase with their letters in
// upper case. Both in the form that IsExcluded matches: '/' between folders, no final '/'.
struct ExcludePatterns {
  std::vector<std::string> Exact, NoCase;
};

// Adds a pattern as the command line gives it (sfxpack.exe takes '\' in a pattern for '/').
void AddExcludePattern(ExcludePatterns& patterns, std::string pattern, bool noCase);

// Whether the patterns leave out the stored name: IsExcluded, and without regard to case for NoCase.
bool IsLeftOut(const std::string& name, const ExcludePatterns& patterns);

// Whether text matches a shell pattern as fnmatch matches it without flags: '*' any run of characters
// ('/' too), '?' any one character, [...] one of a set ([!...] or [^...] one outside it, a-z a range), '\'
// the next character as it is. A '[' without its ']' is an ordinary character.
bool MatchesPattern(const std::string& pattern, const std::string& text);

// Whether --exclude patterns leave out a stored name ('/' separators; a directory entry's final '/' does not
// count): a pattern that matches the whole name or any run of its components (one component, or several
// with their '/': 'docs/*.tmp' in mydocs/docs/a.tmp). A run that ends before the last component is a
// folder, and everything in it goes.
bool IsExcluded(const std::string& name, const std::vector<std::string>& patterns);
