#include "StateBlob.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// JUCE keeps a string read from a stream as the bytes it found, and calls a
// name empty when its first byte is zero. With strings held in another
// encoding, names would be converted and could come out empty otherwise.
static_assert (std::is_same_v<juce::String::CharPointerType, juce::CharPointer_UTF8>,
               "names are checked byte by byte, as JUCE keeps them in UTF-8");

namespace StateBlob
{
namespace
{
    /** The byte juce::var writes before each value's payload. */
    enum Marker : uint8_t
    {
        intMarker = 1,
        boolTrueMarker = 2,
        boolFalseMarker = 3,
        doubleMarker = 4,
        stringMarker = 5,
        int64Marker = 6,
        arrayMarker = 7,
        binaryMarker = 8,
        undefinedMarker = 9
    };

    /** Walks the bytes as JUCE's readers consume them, never past the end. */
    class Reader
    {
    public:
        Reader (const uint8_t* d, size_t n) : data (d), size (n) {}

        bool tree (int depth) noexcept
        {
            if (depth > maxDepth || ! readName())
                return false;

            int32_t numProperties = 0;
            // A property takes at least a one-byte name, its terminator and
            // a size byte.
            if (! readCount (numProperties, 3))
                return false;

            for (int32_t i = 0; i < numProperties; ++i)
                if (! readName() || ! value (depth))
                    return false;

            int32_t numChildren = 0;
            // JUCE reserves room for this many children before reading any.
            // A child takes at least a one-byte type name, its terminator and
            // two counts.
            if (! readCount (numChildren, 4))
                return false;

            for (int32_t i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        size_t remaining() const noexcept { return size - pos; }

        bool skip (size_t n) noexcept
        {
            if (n > remaining())
                return false;
            pos += n;
            return true;
        }

        /** A type or property name: InputStream::readString, whose terminator
            must lie within the data (JUCE would read zeros past the end), and
            not empty (JUCE drops an empty type's whole tree, and skips no
            value after an empty property name but reads the value's bytes as
            the next name). */
        bool readName() noexcept
        {
            if (remaining() < 2 || data[pos] == 0)
                return false;

            const auto* terminator = static_cast<const uint8_t*> (std::memchr (data + pos, 0, remaining()));
            if (terminator == nullptr)
                return false;

            pos = static_cast<size_t> (terminator - data) + 1;
            return true;
        }

        /** InputStream::readCompressedInt. The low seven bits of a size byte
            give how many little-endian bytes follow, its top bit a sign. JUCE
            takes those bytes as a signed int before applying the sign, so a
            magnitude with its own top bit set flips: 84 FC FF FF FF reads as
            +4, and 04 FF FF FF FF as -1. For more than four bytes, or bytes
            cut off by the end, JUCE returns 0; both are refused here, and so
            is 84 00 00 00 80, whose negation overflows inside JUCE. */
        bool readCompressedInt (int32_t& out) noexcept
        {
            if (remaining() < 1)
                return false;

            const uint8_t sizeByte = data[pos++];
            const size_t numBytes = sizeByte & 0x7fu;
            if (numBytes > 4 || numBytes > remaining())
                return false;

            uint32_t bits = 0;
            for (size_t i = 0; i < numBytes; ++i)
                bits |= static_cast<uint32_t> (data[pos++]) << (8 * i);

            const int64_t asInt =
                bits < 0x80000000u ? static_cast<int64_t> (bits) : static_cast<int64_t> (bits) - (int64_t { 1 } << 32);
            const int64_t result = (sizeByte & 0x80u) != 0 ? -asInt : asInt;
            if (result > std::numeric_limits<int32_t>::max())
                return false;

            out = static_cast<int32_t> (result);
            return true;
        }

        /** A count of items that each take at least minItemBytes. JUCE's
            writer never writes a negative count (JUCE's reader would stop
            the tree there or read no items). */
        bool readCount (int32_t& count, size_t minItemBytes) noexcept
        {
            return readCompressedInt (count) && count >= 0 && static_cast<size_t> (count) <= remaining() / minItemBytes;
        }

        /** juce::var::readFromStream: a size, then a marker and its payload.
            JUCE reads nothing more for a size of 0, and moves on by the
            payload's own length rather than by the size, so the size must
            also be exactly what the marker and payload take; JUCE allocates
            a binary value's size before reading it. */
        bool value (int depth) noexcept
        {
            int32_t numBytes = 0;
            if (! readCompressedInt (numBytes) || numBytes < 0 || static_cast<size_t> (numBytes) > remaining())
                return false;

            if (numBytes == 0)
                return true;

            const size_t start = pos;
            bool ok = true;

            switch (data[pos++])
            {
                case intMarker: ok = skip (4); break;
                case int64Marker:
                case doubleMarker: ok = skip (8); break;
                case boolTrueMarker:
                case boolFalseMarker:
                case undefinedMarker: break;
                case stringMarker:
                case binaryMarker: ok = skip (static_cast<size_t> (numBytes) - 1); break;
                case arrayMarker: ok = array (depth); break;
                default: return false;
            }

            return ok && pos - start == static_cast<size_t> (numBytes);
        }

        /** A count of values, each at least its size byte. */
        bool array (int depth) noexcept
        {
            if (depth >= maxDepth)
                return false;

            int32_t count = 0;
            if (! readCount (count, 1))
                return false;

            for (int32_t i = 0; i < count; ++i)
                if (! value (depth + 1))
                    return false;

            return true;
        }

        const uint8_t* data;
        size_t size;
        size_t pos = 0;
    };
} // namespace

bool isWellFormed (const void* data, size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return false;

    Reader reader (static_cast<const uint8_t*> (data), size);
    return reader.tree (0);
}
} // namespace StateBlob
