/*
 * Walks a saved state's bytes the way JUCE's value tree and var readers would, without building
 * anything, so that isWellFormed can turn a blob away before the real reader sees it. Reader keeps
 * one cursor over the bytes. tree reads a node's type name, its properties (each a var) and its
 * children, recursing with the depth, and var recurses into arrays. Each read checks what remains
 * before it moves, and any failed check makes the whole walk return false at once.
 */
#include "StateBlob.h"

#include <cstdint>
#include <cstring>

namespace StateBlob
{
namespace
{
    // Mirrors juce::ValueTree::readFromStream and juce::var::readFromStream,
    // reading nothing past the end.
    class Reader
    {
    public:
        Reader (const uint8_t* d, size_t n) : data (d), size (n) {}

        // Cannot underflow: every advance of pos is checked against this first, so pos never
        // passes size.
        size_t remaining() const noexcept { return size - pos; }

        bool skip (size_t n) noexcept
        {
            if (n > remaining())
                return false;
            pos += n;
            return true;
        }

        bool readByte (uint8_t& out) noexcept
        {
            if (remaining() < 1)
                return false;
            out = data[pos++];
            return true;
        }

        /** A null-terminated string; `length` excludes the terminator. */
        bool readString (size_t& length) noexcept
        {
            const auto* start = data + pos;
            // The terminator must lie within the remaining bytes; when none are left, memchr
            // searches zero bytes and finds nothing.
            const auto* end = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));
            if (end == nullptr)
                return false;
            length = static_cast<size_t> (end - start);
            // Also moves past the terminator; it was found before the end, so pos stays within
            // size.
            pos += length + 1;
            return true;
        }

        bool readCompressedInt (int64_t& out) noexcept
        {
            uint8_t sizeByte = 0;
            if (! readByte (sizeByte))
                return false;

            // The low seven bits count the little-endian value bytes and the top bit marks a
            // negative value: 0x82 0x10 0x01 gives 0x0110 = 272, read as -272. At most four bytes
            // are allowed, so the value fits in 32 bits and the callers' multiplications by 3 and
            // 4 cannot overflow.
            const int numBytes = sizeByte & 0x7f;
            if (numBytes > 4 || static_cast<size_t> (numBytes) > remaining())
                return false;

            uint32_t value = 0;
            for (int i = 0; i < numBytes; ++i)
                value |= static_cast<uint32_t> (data[pos++]) << (8 * i);

            out = (sizeByte & 0x80) != 0 ? -static_cast<int64_t> (value) : static_cast<int64_t> (value);
            return true;
        }

        bool var (int depth) noexcept
        {
            int64_t numBytes = 0;
            if (! readCompressedInt (numBytes))
                return false;
            // A size of zero or less is a void value with nothing after it.
            if (numBytes <= 0)
                return true;
            if (static_cast<uint64_t> (numBytes) > remaining())
                return false;

            uint8_t marker = 0;
            // Cannot fail: numBytes is at least 1 and fits in what remains.
            readByte (marker);

            switch (marker)
            {
                case 1: return skip (4); // int
                case 2: // bool true
                case 3: return true; // bool false
                case 4: // double
                case 6: return skip (8); // int64
                case 5: // string
                case 8: // binary
                    return skip (static_cast<size_t> (numBytes - 1));
                case 7: // array
                {
                    if (depth >= maxDepth)
                        return false;
                    int64_t count = 0;
                    // Each element takes at least its one-byte size, so a count larger than the
                    // remaining bytes cannot be genuine.
                    if (! readCompressedInt (count) || count < 0 || static_cast<uint64_t> (count) > remaining())
                        return false;
                    for (int64_t i = 0; i < count; ++i)
                        if (! var (depth + 1))
                            return false;
                    return true;
                }
                // An unknown marker is passed over using the size stated before it.
                default: return skip (static_cast<size_t> (numBytes - 1));
            }
        }

        bool tree (int depth) noexcept
        {
            // Children recurse with depth + 1, and arrays inside properties count on from this
            // node's depth, so both kinds of nesting are capped by maxDepth.
            if (depth > maxDepth)
                return false;

            size_t typeLength = 0;
            if (! readString (typeLength) || typeLength == 0)
                return false;

            int64_t numProps = 0;
            // Each property takes at least a one-character name, its
            // terminator and a size byte.
            if (! readCompressedInt (numProps) || numProps < 0 || static_cast<uint64_t> (numProps) * 3 > remaining())
                return false;

            for (int64_t i = 0; i < numProps; ++i)
            {
                size_t nameLength = 0;
                if (! readString (nameLength) || nameLength == 0 || ! var (depth))
                    return false;
            }

            int64_t numChildren = 0;
            // Each child takes at least a type name, its terminator and two
            // count bytes.
            if (! readCompressedInt (numChildren) || numChildren < 0
                || static_cast<uint64_t> (numChildren) * 4 > remaining())
                return false;

            for (int64_t i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t pos = 0;
    };
} // namespace

bool isWellFormed (const void* data, size_t size) noexcept
{
    // Only the tree at the start is walked; any bytes after it are never read.
    if (data == nullptr || size == 0)
        return false;

    Reader reader (static_cast<const uint8_t*> (data), size);
    return reader.tree (0);
}
} // namespace StateBlob
