// The walk's loop as the stub runs it, for the unit tests and the fuzz target that go through an attached
// archive (header only: the fuzz target links no test library). After BeginEntries, the walk's step gives
// each entry to visit(kind, path) until no entry follows, a name cannot be had, or visit returns false; the
// kind it stopped at is returned (EntryEnd, EntryNameMissing, or the kind visit refused). The name buffer is
// exactly the walk's size and on the heap, so that a read past it shows under the address sanitizer.
#pragma once
#include <stdint.h>

#include "archive/archive.h"
#include "extract/entry_data.h"
#include "platform/platform.h"
#include "text/path_text.h"

// The kinds of EntryKind by name, as the fixtures' .walk files write them.
inline const char* const EntryKindNames[] = {"end",    "name",   "unreadable", "damaged",
                                             "unlocated", "folder", "method",   "file"};
static_assert(sizeof EntryKindNames / sizeof *EntryKindNames == EntryFile + 1, "a name for every kind");

template <typename Visit>
EntryKind WalkEntries(Visit visit) {
  auto* nameBuffer = static_cast<uint8_t*>(AllocateMemory(NameBufferSize));
  EntryKind kind;
  Text path;
  while ((kind = ReadNextEntry(nameBuffer, path)) != EntryEnd && kind != EntryNameMissing) {
    if (!visit(kind, static_cast<const Text&>(path))) break;
  }
  FreeMemory(nameBuffer);
  return kind;
}
