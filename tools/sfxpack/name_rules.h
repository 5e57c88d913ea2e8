// The rules for entry names: which names the stub refuses to write (it handles them as files that cannot be
// created) and the stricter rules under which the packer accepts a name into a combined file. A name the
// packer accepts is one the stub extracts to the same place as every other ZIP reader would.
#pragma once
#include <string>
#include <vector>

// Longest name the stub reads whole (its name buffer).
const size_t LongestStubName = 258;

// Why the stub would refuse to write this entry path ('/' or '\' separators, as stored or as the stub
// converted it), or an empty text when it writes it. One leading separator is stripped first, as the stub
// does before it joins the path to the destination.
std::string StubNameRefusal(const std::string& path);

// Why the packer refuses this stored name ('/' separators), or an empty text: the stub's refusals, and also
// what the stub would read differently from other readers or cannot create on Windows (absolute paths,
// backslashes, empty components, characters that Windows file names cannot hold, names too long or cut at
// a NUL). A directory entry ends in '/'.
std::string PackerNameRefusal(const std::string& name);

// The name folded for comparisons without regard to case, as Windows compares file names (ASCII letters).
std::string FoldedName(const std::string& name);

// Whether text matches a shell pattern as fnmatch matches it without flags: '*' any run of characters
// ('/' too), '?' any one character, [...] one of a set ([!...] or [^...] one outside it, a-z a range), '\'
// the next character as it is. A '[' without its ']' is an ordinary character.
bool MatchesPattern(const std::string& pattern, const std::string& text);

// The text with its ASCII letters in upper case, for matching without regard to case.
std::string UpperCaseAscii(const std::string& text);

// Whether --exclude patterns leave out a stored name ('/' separators; a directory entry's final '/' does not
// count): a pattern that matches the whole name or any run of its components (one component, or several
// with their '/': 'docs/*.tmp' in mydocs/docs/a.tmp). A run that ends before the last component is a
// folder, and everything in it goes.
bool IsExcluded(const std::string& name, const std::vector<std::string>& patterns);
