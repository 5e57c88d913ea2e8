// The sizes a combined file may reach for the stub to read it, and the texts that refuse more: the stub's
// 32-bit offsets, and the counts and sizes that the ZIP format holds without Zip64 records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "../../archive/archive.h"

// No combined file may be longer than the stub's offsets reach.
const int64_t LargestCombinedLength = LargestArchiveOffset;
const char* const TooLargeText = "refused: the combined file would reach 2 GiB, beyond the offsets the stub can read";

// A count of 0xFFFF entries is the marker that sends readers to a Zip64 record.
const size_t MostEntries = Zip64CountMarker - 1;
inline std::string TooManyEntriesText() {
  return "more than " + std::to_string(MostEntries) + " entries would need ZIP64";
}

// A size of 0xFFFFFFFF is the marker itself, so the largest size that the field holds is one byte less.
const int64_t LargestEntrySize = Zip64SizeMarker - 1;
