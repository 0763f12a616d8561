// Texts of windows as a user reads them.
#pragma once

#include <windows.h>

#include <string>

std::string text_of(HWND window);
