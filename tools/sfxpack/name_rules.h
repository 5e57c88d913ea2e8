// The rules for entry names: which names the stub refuses to write (it handles them as files that cannot be
// created) and the stricter rules under which the packer accepts a name into a combined file. A name the
// packer accepts is one the stub extracts to the same place as every other ZIP reader would.
#pragma once
#include <string>
#include <vector>

// Why the stub would refuse to write this entry path ('/' or '\' separators, as stored or as the stub
// converted it), or an empty text when it writes it. One leading separator is stripped first, as the stub
// does before it joins the path to the destination.
std::string StubNameRefusal(const std::string& path);

// Why the packer refuses this stored name ('/' separators), or an empty text: the stub's refusals, and also
// what the stub would read differently from other readers or cannot create on Windows (absolute paths,
// backslashes, empty components, characters that Windows file names cannot hold, names longer than the
// stub's name buffer (NameBufferSize) or than the stub holds whole (TextCapacity), components longer than
// Windows takes (LongestComponent), names cut at a NUL). A directory entry ends in '/'. For a name that the
// stub reads out of other bytes (convert's names, read in a code page or from a Unicode path field),
// storedLength is the length of those, which the name buffer must hold; by default the name's own.
std::string PackerNameRefusal(const std::string& name, size_t storedLength = std::string::npos);

// The longest component of a path that Windows creates, in UTF-16 units.
const size_t LongestComponent = 255;

// The name folded for comparisons without regard to case, as Windows compares file names (ASCII letters).
std::string FoldedName(const std::string& name);

// The text with its ASCII letters in upper case, for matching without regard to case.
std::string UpperCaseAscii(const std::string& text);

// The components between separators ('/' or '\'); an empty text between two separators is an empty
// component, and a final separator leaves an empty last one.
std::vector<std::string> NameComponents(const std::string& path);
