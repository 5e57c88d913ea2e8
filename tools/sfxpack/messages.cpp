#include "messages.h"

#include <chrono>
#include <cstdio>

#include "../../platform/platform.h"
#include "host_files.h"

Verbosity OutputLevel = NormalOutput;

// State of the progress line; Shown is false when standard error is not a terminal.
static bool ProgressShown = false;
static bool ProgressDrawn = false;
static std::string ProgressLabel;
static int64_t ProgressTotal = 0;
static int64_t ProgressDone = 0;
static std::chrono::steady_clock::time_point ProgressLastDraw;

// Before every message: the progress line goes, and what standard output holds so far comes out first, so
// that messages stand after the lines they follow when both streams go to one file.
static void WipeProgress() {
  std::fflush(stdout);
  if (ProgressDrawn) std::fputs("\r\033[K", stderr);
  ProgressDrawn = false;
}

std::string PrintableText(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", next);
      shown += code;
      ++i;
    } else if (c >= 0x80) {
      // A character of UTF-8 goes as it is; a byte that begins none is shown by its number, never sent raw.
      size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      const uint8_t* at = reinterpret_cast<const uint8_t*>(text.data()) + i;
      if (i + length <= text.size() && IsValidUtf8(at, static_cast<int>(length))) {
        shown.append(text, i, length);
        i += length - 1;
      } else {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", c);
        shown += code;
      }
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void ReportError(const std::string& subject, const std::string& text) {
  WipeProgress();
  std::string line = subject.empty() ? text : subject + ": " + text;
  std::fprintf(stderr, "sfxpack: %s\n", PrintableText(line).c_str());
}

void ReportWarning(const std::string& subject, const std::string& text) {
  if (OutputLevel == QuietOutput) return;
  WipeProgress();
  std::fprintf(stderr, "sfxpack: warning: %s\n", PrintableText(subject + ": " + text).c_str());
}

void ReportNote(const std::string& subject, const std::string& text) {
  if (OutputLevel == QuietOutput) return;
  WipeProgress();
  std::fprintf(stderr, "sfxpack: note: %s\n", PrintableText(subject + ": " + text).c_str());
}

void ReportVerbose(const std::string& line) {
  if (OutputLevel == VerboseOutput) std::printf("%s\n", PrintableText(line).c_str());
}

static void DrawProgress() {
  const double mebibyte = 1024.0 * 1024.0;
  std::fprintf(stderr, "\r%s: %.1f of %.1f MiB\033[K", ProgressLabel.c_str(), ProgressDone / mebibyte,
               ProgressTotal / mebibyte);
  std::fflush(stderr);
  ProgressDrawn = true;
  ProgressLastDraw = std::chrono::steady_clock::now();
}

void StartProgress(const std::string& label, int64_t total) {
  ProgressShown = OutputLevel == NormalOutput && ErrorIsTerminal();
  ProgressLabel = label;
  ProgressTotal = total;
  ProgressDone = 0;
  ProgressLastDraw = std::chrono::steady_clock::now();
}

void AdvanceProgress(int64_t amount) {
  ProgressDone += amount;
  if (!ProgressShown) return;
  // Short work never draws: the first redraw waits a quarter of a second.
  if (std::chrono::steady_clock::now() - ProgressLastDraw >= std::chrono::milliseconds(250)) DrawProgress();
}

void EndProgress() {
  WipeProgress();
  ProgressShown = false;
}
