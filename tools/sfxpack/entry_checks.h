// The checks on the names of a set of entries that create and convert make before they write anything,
// and the file-and-folder rule that test applies to the names its walk meets.
#pragma once
#include <map>
#include <string>
#include <vector>

// The checks on the names of a set of entries, in their order, by the rules of name_rules.h: refusals are
// reported (every one of them) and make the result false, among them a name given twice and a name that
// is a file and a folder of another (FileFolderClash); names equal without regard to case, and directory
// entries with nothing below them, are warned about. storedLengths, when given, holds the length of each
// name's stored bytes where the stub reads the name out of other bytes (see PackerNameRefusal).
bool CheckEntryNames(const std::vector<std::string>& names, const std::vector<size_t>& storedLengths = {});

// The names met so far in an archive's order, folded as Windows compares them (FoldedName): those of files,
// and every folder that a name passes through, each with the first name that brought it.
struct NamesMet {
  std::map<std::string, std::string> Files, Folders;
};

// Why Windows cannot hold the entry name ('/' or '\' separators; a folder's ends in one) beside the names
// met before it: a file where an earlier name needs a folder, or a folder where an earlier name is a file
// (the stub then fails to create it). Empty when there is no clash; the name is recorded in met either way.
std::string FileFolderClash(NamesMet& met, const std::string& name);
