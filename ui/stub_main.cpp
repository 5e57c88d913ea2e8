// The program's entry. Start-up and the main dialog are not built yet: the stub only ends with exit code 0.
#include <windows.h>

extern "C" void StubEntry() { ExitProcess(0); }
