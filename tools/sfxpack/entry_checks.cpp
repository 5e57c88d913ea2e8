#include "entry_checks.h"

#include "messages.h"
#include "name_rules.h"

bool CheckEntryNames(const std::vector<std::string>& names, const std::vector<size_t>& storedLengths) {
  bool accepted = true;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::string refusal = PackerNameRefusal(name, i < storedLengths.size() ? storedLengths[i] : std::string::npos);
    if (!refusal.empty()) {
      ReportError(name, "refused: " + refusal);
      accepted = false;
    }
  }
  // The same name twice: the stub would ask whether to overwrite the file it has just written. Names that
  // Windows takes for one file are warned about: the stub writes the later one over the earlier one.
  std::map<std::string, std::string> firstByFolded;
  for (const std::string& name : names) {
    auto found = firstByFolded.emplace(FoldedName(name), name);
    if (found.second) continue;
    if (found.first->second == name) {
      ReportError(name, "refused: given twice");
      accepted = false;
    } else {
      ReportWarning(name, "equal to '" + found.first->second + "' without regard to case; on Windows one "
                    "file would overwrite the other");
    }
  }
  // A file and a folder of one name cannot stand side by side: the stub fails to write the later one.
  NamesMet met;
  for (const std::string& name : names) {
    std::string clash = FileFolderClash(met, name);
    if (!clash.empty()) {
      ReportError(name, "refused: " + clash);
      accepted = false;
    }
  }
  return accepted;
}

std::string FileFolderClash(NamesMet& met, const std::string& name) {
  std::string folded = FoldedName(name), clash;
  bool folder = !folded.empty() && folded.back() == '/';
  if (!folder) {
    auto found = met.Folders.find(folded);
    if (found != met.Folders.end()) clash = "a file, but '" + found->second + "' needs a folder of that name";
    met.Files.emplace(folded, name);
  }
  for (size_t cut = folded.find('/'); cut != std::string::npos; cut = folded.find('/', cut + 1)) {
    std::string prefix = folded.substr(0, cut);
    auto file = met.Files.find(prefix);
    if (clash.empty() && file != met.Files.end())
      clash = "needs a folder where the file '" + file->second + "' stands";
    met.Folders.emplace(prefix, name);
  }
  return clash;
}
