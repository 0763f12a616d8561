// The driver's model catalogue: the names of the supported models are
// string resources of the driver module with consecutive numbers from 150
// upward; the first number without a string ends the catalogue. Each model's
// number is also its group in the default-value table.
#pragma once

#include <windows.h>

#include <string>

constexpr LONG SDK_FIRST_MODEL = 150;
constexpr size_t SDK_MODEL_NAME_SIZE = 128; // a name holds at most 127 characters

// The name of model `id`; false when the catalogue has no such model.
bool SDKModelName(LONG id, std::string &name);

// The model whose name equals `name` without regard to case; 0 when none.
LONG SDKFindModel(const char *name);

// The model whose name is the longest prefix of `text` without regard to
// case, and that name; 0 when no name is a prefix.
LONG SDKFindModelPrefix(const char *text, std::string &name);
