// The name of the current entry (LocalHeader) as the rest of the system sees it, and its extra field: which
// bytes give the name, and how they become the UTF-8 path that is listed, checked and written. The one
// place for these rules, used alike by the stub's walk, the packer's list and test and the walk's fuzz
// target. Portable: it needs only the archive and the CRC-32.
//
// The name comes from, in this order:
//   - the header's name, when flag bit 11 says it is UTF-8;
//   - Info-ZIP's Unicode path extra field (0x7075), when the CRC-32 it carries is that of the header's
//     name (the field was written for this very name, not left behind by a tool that renamed the entry);
//   - the header's name as it stands, when the entry was made on Unix (its central record's "version made
//     by" says so) and the name is well-formed UTF-8: what Unix writers store, unmarked;
//   - the header's name in the system's ANSI code page, the rule of every entry that says nothing.
// A name marked UTF-8 that is not well-formed UTF-8 keeps its ASCII and shows '?' for every other byte:
// '?' is a character that no Windows name holds, so the entry is refused like an unsafe name, and never
// written under a name that the bytes do not say.
#pragma once
#include <stdint.h>

#include "../platform/platform.h"
#include "../text/path_text.h"

// The part of an entry's extra field that is read and searched; fields beyond it are not seen. The current
// entry's local extra field as ReadEntryExtra read it, and how many bytes of it it holds.
const int ExtraBufferSize = 1024;
extern uint8_t ExtraField[ExtraBufferSize];
extern int32_t ExtraHeld;

// The field with this id among the extra fields of extra[0..held); null when there is none, or it runs
// past them (size: its data's length).
const uint8_t* FindField(const uint8_t* extra, int32_t held, uint16_t id, uint16_t& size);

// Decodes the name that ConvertEntryName left in path, cut at its
// NUL with '\' for '/', by the rules above: name[0..length) are its stored bytes, flags its general-purpose
// flags, extra[0..held) the extra fields that go with it, madeOnUnix what its central record says. False
// when no name can be had.
bool DecodeEntryName(const uint8_t* name, int32_t length, uint16_t flags, const uint8_t* extra, int32_t held,
                     bool madeOnUnix, Text& path);

// Reads the current entry's extra field (as much as ExtraBufferSize holds) from its local header, read at
// entryStart, the archive standing after the part of its name that was read.
void ReadEntryExtra(int32_t entryStart);

// The name of the current entry decoded from its local header (the name in nameBuffer, the extra field as
// ReadEntryExtra read it), or from its central record, which has the whole name, its own extra field and
// the system the entry was made on. False when no name can be had.
struct CentralFileHeader;
bool DecodeLocalName(const uint8_t* nameBuffer, Text& path);
bool DecodeRecordName(const CentralFileHeader* record, Text& path);
