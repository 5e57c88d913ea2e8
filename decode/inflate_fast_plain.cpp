// The plain build of the fast loop, for x86 processors without BMI2 (and for any other processor). Not in
// the 32-bit Windows build (decode/CMakeLists.txt): nearly every processor that runs the stub takes the BMI2
// build, and the others decode in the careful loop.
#include "inflate_fast.h"

__attribute__((noinline)) int DecodeFastPlain() { return DecodeFast<false>(); }
