// Data-file fixtures built byte by byte in the tests, little-endian, from the file's layout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace datafile {

struct Bytes {
    std::vector<uint8_t> Data;

    Bytes &Raw(const char *text, size_t size)
    {
        Data.insert(Data.end(), text, text + size);
        return *this;
    }
    Bytes &U8(uint8_t value)
    {
        Data.push_back(value);
        return *this;
    }
    Bytes &U16(uint16_t value) { return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8)); }
    Bytes &U32(uint32_t value) { return U16(static_cast<uint16_t>(value)).U16(static_cast<uint16_t>(value >> 16)); }
    // A string with its zero byte.
    Bytes &Str(const std::string &text) { return Raw(text.c_str(), text.size() + 1); }
    // Text without its zero byte.
    Bytes &Chars(const std::string &text) { return Raw(text.data(), text.size()); }
    Bytes &Append(const Bytes &more)
    {
        Data.insert(Data.end(), more.Data.begin(), more.Data.end());
        return *this;
    }
    std::string Text() const { return std::string(Data.begin(), Data.end()); }
};

struct Window {
    int16_t Left = 300, Top = 120, Width = 180, Height = 260;
};

// The flags of a first start: LogImWhispers, ForceWhispersIntoIms, OnlineNotifications, BuddyListOnTop,
// SortByStatus, HideTransferTalk, AutoActivate and ForceRequestsIntoIms.
const uint32_t DEFAULT_FLAGS = 0x352E;

// The 36-byte header of the current (magic "TLDATAFILE2") or noteless ("TLDATAFILE1") layout. The padding bytes
// are given: the reader ignores them, and a saved file has zeros there.
inline Bytes GroupedHeader(const char *magic, uint32_t groupCount, Window window = {}, uint32_t flags = DEFAULT_FLAGS,
                           int16_t nameDelay = 1000, uint32_t cycleDelay = 5000, uint8_t padding = 0)
{
    Bytes bytes;
    bytes.Raw(magic, 11).U8(padding);
    bytes.U16(window.Left).U16(window.Top).U16(window.Width).U16(window.Height);
    bytes.U32(flags).U16(nameDelay).U16(static_cast<uint16_t>(padding * 0x101)).U32(cycleDelay).U32(groupCount);
    return bytes;
}

// The 20-byte header of the oldest layout, without magic.
inline Bytes OldestHeader(int16_t nameCount, uint16_t flags = 0x0123, int16_t nameDelay = 1000, Window window = {},
                          uint32_t cycleDelay = 7000)
{
    Bytes bytes;
    bytes.U16(window.Left).U16(window.Top).U16(window.Width).U16(window.Height);
    bytes.U16(flags).U16(nameDelay).U32(cycleDelay).U16(nameCount).U16(0);
    return bytes;
}

} // namespace datafile
