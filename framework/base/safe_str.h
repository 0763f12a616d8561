// Bounded text copies.
#pragma once

#include <cstddef>

// Copies the whole text when it fits; else size - 1 characters and a
// terminator; a size below 2 gives "" and a size of 0 writes nothing.
void SDKSafeStrCpy(char *buffer, const char *text, size_t size);
