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

// The part of an entry's extra field that is read and searched: the whole of it (its length is a 16-bit
// field), so that a walk by local headers reads the names that the directory's records give. The current
// entry's local extra field as ReadEntryExtra read it, and how many bytes of it it holds.
const int ExtraBufferSize = 65535;
extern uint8_t ExtraField[ExtraBufferSize];
extern int32_t ExtraHeld;

// The field with this id among the extra fields of extra[0..held); null when there is none, or it runs
// past them (size: its data's length).
const uint8_t* FindField(const uint8_t* extra, int32_t held, uint16_t id, uint16_t& size);

// Whether no field of extra[0..held) runs past its end, and the up to 3 bytes after the last field are
// zeros (the padding that zipalign writes), as libarchive wants them.
bool ExtraFieldsWhole(const uint8_t* extra, int32_t held);

// Converts (ConvertEntryName) and decodes a stored name by the rules above: name[0..length) are its stored
// bytes, flags its general-purpose flags, extra[0..held) the extra fields that go with it, madeOnUnix what
// the central record says. A name whose reading does not fit Text shows '?' for its bytes beyond ASCII, so
// that it is refused at its file. Then the '.' components go: they name the folder they stand in, so
// "./a/./b" (as bsdtar writes "-C dir .") is the path "a\b", and "./" names the destination itself, an
// empty path, which names no file. False when no name can be had: an empty stored name.
bool DecodeEntryName(const uint8_t* name, int32_t length, uint16_t flags, const uint8_t* extra, int32_t held,
                     bool madeOnUnix, Text& path);

// Reads the current entry's extra field from its local header, the archive standing after its name.
void ReadEntryExtra();

// The name of the current entry decoded from its local header (the name in nameBuffer, the extra field as
// ReadEntryExtra read it; madeOnUnix from its central record, false without one), or from its central
// record, which has its own extra field and the system the entry was made on. False when no name can be
// had.
struct CentralFileHeader;
bool DecodeLocalName(const uint8_t* nameBuffer, bool madeOnUnix, Text& path);
bool DecodeRecordName(const CentralFileHeader* record, Text& path);
