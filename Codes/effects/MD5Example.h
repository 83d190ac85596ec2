// MD5 of a text's UTF-8 bytes as 32 lower-case hexadecimal digits (the unlock flags' keys).
#pragma once
#include <string>

#include "wire/Wire.h"

struct MD5Example {
    static std::string GetMD5Hash(const std::string& input) { return wire::Md5Hex(input); }
};
