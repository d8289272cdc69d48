#include "Kits/Foundation/Base64.h"

std::string EncodeBase64(const uint8_t* bytes, size_t length)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3)
    {
        const uint32_t chunk = (uint32_t(bytes[i]) << 16) | (i + 1 < length ? uint32_t(bytes[i + 1]) << 8 : 0) | (i + 2 < length ? bytes[i + 2] : 0);
        text += kAlphabet[(chunk >> 18) & 63];
        text += kAlphabet[(chunk >> 12) & 63];
        text += i + 1 < length ? kAlphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < length ? kAlphabet[chunk & 63] : '=';
    }
    return text;
}

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out)
{
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text)
    {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else if (c == '=' || c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
        else return false;
        buffer = (buffer << 6) | uint32_t(value);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back(uint8_t(buffer >> bits));
        }
    }
    return true;
}
