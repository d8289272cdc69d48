// Base64 as property lists and the user-defaults file store data (standard alphabet, '='
// padding; whitespace is skipped when decoding).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::string EncodeBase64(const uint8_t* bytes, size_t length);
// False for characters outside the alphabet.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out);
