# Turns the stub's file into a C++ array: cmake -DSTUB=stub.exe -DLENGTH=N -DOUTPUT=stub_bytes.cpp -P embed_stub.cmake
# (N: the stub's length, StubLength of archive/archive.h, which the build passes).
file(SIZE "${STUB}" length)
if(NOT length EQUAL LENGTH)
  message(FATAL_ERROR "${STUB} is ${length} bytes; a stub is ${LENGTH}")
endif()
file(READ "${STUB}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${STUB} by embed_stub.cmake; do not edit.\n#include \"stub_bytes.h\"\n\n"
  "const unsigned char StubBytes[] = {\n${bytes}\n};\nconst size_t StubBytesLength = sizeof StubBytes;\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
