// The system's DLLs beyond those that the stub imports. It imports only DLLs that Windows loads from its own
// folder whatever lies beside the program (its known DLLs: kernel32, user32, gdi32, shell32); a DLL by name
// alone would otherwise come first from the folder the program lies in, often a Downloads folder where a
// web page may have left a DLL of that name, and run inside the stub before its window opens.
#pragma once

// A procedure of the system, to be cast to its own type; null when the system does not offer it.
typedef void (*SystemProcedureAddress)();

// Restricts the search for every DLL loaded after this call by name alone (those that the shell, the
// theme or the dialogs load) to the system's own folder: not the folder the program lies in, nor the
// current directory. Called first at the start.
void RestrictDllSearch();

// A procedure of a DLL loaded from the system's own folder by its full path; null when the DLL or the
// procedure is missing. names: the DLL's file name after a backslash, a NUL, then the procedure's name, all
// ASCII ("\\mpr.dll\0WNetConnectionDialog": one constant for the two, one relocation). The DLL stays loaded,
// as an import would.
SystemProcedureAddress SystemProcedure(const char* names);
