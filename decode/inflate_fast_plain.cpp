// The plain build of the fast loop, for x86 processors without BMI2 (and for any other processor).
// Compiled -Os (decode/CMakeLists.txt): nearly every processor that runs the stub takes the BMI2 build.
#include "inflate_fast.h"

__attribute__((noinline)) int DecodeFastPlain() { return DecodeFast<false>(); }
