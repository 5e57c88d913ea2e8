/* The stub's linker script: ld's default for i386 PE executables cut to the sections that the freestanding
   stub has. The import tables (.idata$*) lie at the start of .text, the layout of Windows' own XP-era
   programs; the read-only data (.rdata) follows the resources in .rsrc, where it is neither executable nor
   writable and fills what would otherwise be padding, and cmake/finish_stub.py moves the base relocations
   there too: two sections with file data (.text, .rsrc; .bss has none), so every part pays the padding to
   the 512-byte file alignment once less, and the headers fit one 512-byte unit. An orphan input section
   would show as a section of its own in the build's size table and fail the header check there. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    /* The import directory first, then its terminating entry, the address table (IAT) and the names, in
       the order of ld's own .idata section; then the code. The import lookup
       tables (.idata$4) are left out: each is a copy of its part of the IAT, which the loader reads in
       their place when a descriptor's lookup table RVA is zero (as it is then). Of .idata$7 only the DLL
       names stay (the import libraries' tail members): each function's member (libuser32s00123.o and the
       like) has a 4-byte .idata$7 of its own that holds the address of its DLL's head, there only so that
       the link takes the head member in; the image never reads it (4 bytes for each imported function). */
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(EXCLUDE_FILE (*:*s[0-9][0-9][0-9][0-9][0-9].o) *)(.idata$7))
    . = ALIGN(4);
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.idata$4)
    *(.idata$7)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
  /* The resources first, where the resource directory entry points; the read-only data after them, each
     input section at its own alignment (the CRC's SSE constants need 16 bytes). */
  .rsrc BLOCK(__section_alignment__) :
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
    *(.rdata)
    *(SORT(.rdata$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
}
