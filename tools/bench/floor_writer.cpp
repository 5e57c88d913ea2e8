// The floor of the extraction benchmark: what extracting an archive costs the file system at the least.
// It creates the directories and files of a plan and writes their bytes with nothing else around it
// (CreateDirectoryA once per directory, CreateFileA with CREATE_NEW, WriteFile in chunks of at most 32 KiB,
// CloseHandle), and writes the milliseconds that took, by the high-resolution clock, to RESULT. The plan and
// the bytes are read into memory before the clock starts.
//
// usage: floor_writer PLAN DATA DEST RESULT
//   PLAN    one line per file, in the order to write them: "SIZE NAME", NAME relative and '\'-separated
//   DATA    the files' bytes one after another, in the plan's order
//   DEST    an existing (empty) directory; RESULT gets "MS" or "error: ..."
// Without arguments it ends at once with exit code 2: timed from outside, that is the cost of starting a
// process. A Windows-subsystem program, so that it opens no console on a virtual desktop.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const size_t Chunk = 32768;

double Milliseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Writes every file of the plan below dest; on failure returns what failed.
std::string WriteAll(const std::string& dest, const std::vector<std::pair<size_t, std::string>>& plan,
                     const std::vector<char>& data) {
  std::set<std::string> made;
  size_t offset = 0;
  for (const auto& [size, name] : plan) {
    // Every directory on the way to the file, each once.
    for (size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', slash + 1)) {
      std::string directory = dest + "\\" + name.substr(0, slash);
      if (made.insert(directory).second && !CreateDirectoryA(directory.c_str(), nullptr))
        return "cannot create " + directory;
    }
    std::string path = dest + "\\" + name;
    // CREATE_NEW, as the destination is empty: under Wine it costs less than CREATE_ALWAYS.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "cannot open " + path;
    for (size_t done = 0; done < size;) {
      DWORD part = DWORD(size - done < Chunk ? size - done : Chunk), written = 0;
      if (!WriteFile(file, data.data() + offset + done, part, &written, nullptr) || written != part)
        return "cannot write " + path;
      done += part;
    }
    if (!CloseHandle(file)) return "cannot close " + path;
    offset += size;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  FILE* result = fopen(argv[4], "w");
  if (!result) return 1;
  std::vector<std::pair<size_t, std::string>> plan;
  std::ifstream planFile(argv[1]);
  size_t size, total = 0;
  std::string name;
  while (planFile >> size && std::getline(planFile >> std::ws, name)) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    plan.emplace_back(size, name);
    total += size;
  }
  std::ifstream dataFile(argv[2], std::ios::binary | std::ios::ate);
  std::vector<char> data(dataFile ? size_t(dataFile.tellg()) : 0);
  dataFile.seekg(0);
  dataFile.read(data.data(), std::streamsize(data.size()));
  if (plan.empty() || !dataFile || data.size() != total) {
    fprintf(result, "error: the plan names %zu bytes, the data holds %zu\n", total, data.size());
    return 1;
  }
  double start = Milliseconds();
  std::string failure = WriteAll(argv[3], plan, data);
  double elapsed = Milliseconds() - start;
  if (!failure.empty()) {
    fprintf(result, "error: %s\n", failure.c_str());
    return 1;
  }
  fprintf(result, "%.3f\n", elapsed);
  return fclose(result) == 0 ? 0 : 1;
}
