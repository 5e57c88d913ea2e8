// The system's own reads, seeks and closes, beneath the read buffer of file_buffer.cpp (one implementation
// in each platform file). Only the platform layer calls them.
#pragma once
#include "platform.h"

int32_t ReadFileDirect(FileHandle file, void* buffer, int32_t count);
int32_t SeekFileDirect(FileHandle file, int32_t offset);
bool CloseFileDirect(FileHandle file);
