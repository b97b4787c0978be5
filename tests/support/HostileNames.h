#pragma once

#include <string>
#include <vector>

/** Names whose bytes are not UTF-8, as a folder unpacked from another
    system or a hand-typed argument may hold them. Each has a long tail, so
    that a string sized by decoding but filled by copying the raw bytes
    would be overrun far enough for the sanitizers (or the allocator) to
    notice. */
namespace HostileNames
{
struct Case
{
    const char* what;
    std::string bytes;
};

inline std::vector<Case> all()
{
    const std::string tail (60, 'y');
    return {
        { "a lead byte with no continuation", "x\xE0" + tail },
        { "an overlong form", "x\xC0\xAF" + tail },
        { "four lead bytes", "x\xF0\xF0\xF0\xF0" + tail },
        { "a surrogate half", "x\xED\xA0\x80" + tail },
        { "Latin-1", "Citt\xE0" + tail },
    };
}
} // namespace HostileNames
