// What the packer tells its user: errors and warnings on standard error in the usual "sfxpack: ..." form,
// the lines of --verbose on standard output, and the progress line, which appears only when standard error
// is a terminal.
#pragma once
#include <cstdint>
#include <string>

// How much the packer says: errors only (--quiet); errors, warnings and summaries; or also a line for each
// entry (--verbose), which then stands in for the progress line.
enum Verbosity { QuietOutput, NormalOutput, VerboseOutput };
extern Verbosity OutputLevel;

// Text as it may go to a terminal: control characters shown as unzip shows them, ^[ for ESC, ^? for DEL
// (and C1 controls written in UTF-8 as <U+009B>), so that a name cannot move the cursor, change colours or
// retitle the window; a byte that is not part of a character of UTF-8 shows as \xNN. Every message and
// every line that shows a name passes through it.
std::string PrintableText(const std::string& text);

// "sfxpack: subject: text" (or "sfxpack: text" when subject is empty) on standard error.
void ReportError(const std::string& subject, const std::string& text);

// "sfxpack: warning: subject: text" on standard error, unless quiet.
void ReportWarning(const std::string& subject, const std::string& text);

// "sfxpack: note: subject: text" on standard error, unless quiet: what the user should know that is no fault.
void ReportNote(const std::string& subject, const std::string& text);

// A line on standard output, with --verbose only.
void ReportVerbose(const std::string& line);

// The progress line: "label: done of total" in MiB, redrawn at most a few times a second, on a terminal
// only, and neither quiet nor verbose. EndProgress wipes the line so that later messages start on a clean one.
void StartProgress(const std::string& label, int64_t total);
void AdvanceProgress(int64_t amount);
void EndProgress();
