// A JSON value as text, through the JSON library's writer (a buffer of initial capacity 256, nesting up
// to 32 levels). A member of the utility module that nothing in the library calls.
#pragma once

#include <rapidjson/document.h>

#include <string>

std::string JsonValueToString(const rapidjson::Value& value);
