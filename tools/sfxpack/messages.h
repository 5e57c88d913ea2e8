// What the packer tells its user: errors and warnings on standard error in the usual "sfxpack: ..." form,
// and the progress line, which appears only when standard error is a terminal.
#pragma once
#include <cstdint>
#include <string>

// "sfxpack: subject: text" (or "sfxpack: text" when subject is empty) on standard error.
void ReportError(const std::string& subject, const std::string& text);

// "sfxpack: warning: subject: text" on standard error.
void ReportWarning(const std::string& subject, const std::string& text);

// Number of warnings reported so far.
extern int WarningCount;

// The progress line: "label: done of total" in MiB, redrawn at most a few times a second, on a terminal
// only. EndProgress wipes the line so that later messages start on a clean one.
void StartProgress(const std::string& label, int64_t total);
void AdvanceProgress(int64_t amount);
void EndProgress();
