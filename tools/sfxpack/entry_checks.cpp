// The checks that create and convert share before they write anything: entry names, passwords, times.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "packer.h"

bool CheckEntryNames(const std::vector<std::string>& names) {
  bool accepted = true;
  for (const std::string& name : names) {
    std::string refusal = PackerNameRefusal(name);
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
  // The stub creates folders only as the parents of files, so a directory entry alone makes nothing.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const std::string& name = sorted[i];
    if (name.empty() || name.back() != '/') continue;
    bool hasContent = i + 1 < sorted.size() && sorted[i + 1].compare(0, name.size(), name) == 0;
    if (!hasContent) ReportWarning(name, "empty folder; the stub creates folders only for the files in them");
  }
  return accepted;
}

std::string PasswordRefusal(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > LongestPassword)
    return "the password is longer than " + std::to_string(LongestPassword) +
           " characters, more than the stub's password box takes";
  for (char c : password)
    if (c < 0x20 || c > 0x7E)
      return "the password holds a character outside printable ASCII, which the stub could not be given";
  return "";
}

bool ReadPasswordFile(const std::string& path, std::string& password) {
  std::FILE* file = OpenForReading(path);
  if (!file) {
    ReportError(path, std::string("cannot open the password file: ") + std::strerror(errno));
    return false;
  }
  password.clear();
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') password += static_cast<char>(c);
  std::fclose(file);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

bool PromptPassword(bool confirm, std::string& password) {
  if (!CanAskPassword()) {
    ReportError("", "no terminal to ask for the password on; give it with --password-file FILE");
    return false;
  }
  if (!AskPassword("Password: ", password)) {
    ReportError("", "no password given");
    return false;
  }
  if (confirm) {
    std::string again;
    if (!AskPassword("Password again: ", again) || again != password) {
      ReportError("", "the two passwords differ");
      return false;
    }
  }
  return true;
}

void DosDateTime(int64_t seconds, bool utc, uint16_t& time, uint16_t& date) {
  std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm parts = {};
#ifdef _WIN32
  bool known = (utc ? gmtime_s(&parts, &moment) : localtime_s(&parts, &moment)) == 0;
#else
  bool known = (utc ? gmtime_r(&moment, &parts) : localtime_r(&moment, &parts)) != nullptr;
#endif
  int year = parts.tm_year + 1900;
  if (!known || year < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01 00:00:00
    return;
  }
  if (year > 2107) {
    time = (23 << 11) | (59 << 5) | 29;
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);  // 2107-12-31 23:59:58
    return;
  }
  time = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  date = static_cast<uint16_t>(((year - 1980) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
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

bool IsLeftOut(const std::string& name, const PackOptions& options) {
  return IsExcluded(name, options.Excludes) ||
         (!options.ExcludesNoCase.empty() && IsExcluded(UpperCaseAscii(name), options.ExcludesNoCase));
}
