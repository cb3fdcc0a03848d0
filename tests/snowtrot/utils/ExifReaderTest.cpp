/*
 * Feeds the EXIF reader JPEG files assembled byte by byte and checks which keys and values come
 * out. Entries and values are appended to a TIFF block, which is wrapped in an APP1 segment and
 * then in a JPEG; a helper runs the reader and collects its keys and completion events. Offsets in
 * the entries count from the start of the TIFF block, so the cases depend on exact entry sizes.
 * Damaged and shortened input must still end in exactly one completion event.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <snowtrot/utils/ExifReader.h>
#include <string>
#include <vector>

using snowtrot::ExifDateTime;
using snowtrot::ExifReader;
using snowtrot::ExifValue;

namespace {

using Bytes = std::vector<uint8_t>;

/// Builds the TIFF part of an EXIF block in either byte order.
struct Tiff {
    bool intel;
    Bytes bytes;

    explicit Tiff(bool littleEndian)
        : intel(littleEndian)
    {
        // Byte order mark, the number 42 and the offset 8, which puts the first IFD directly after
        // this header.
        bytes = littleEndian ? Bytes { 'I', 'I', 42, 0, 8, 0, 0, 0 } : Bytes { 'M', 'M', 0, 42, 0, 0, 0, 8 };
    }
    Tiff& u16(uint32_t value)
    {
        if (intel)
            bytes.insert(bytes.end(), { uint8_t(value), uint8_t(value >> 8) });
        else
            bytes.insert(bytes.end(), { uint8_t(value >> 8), uint8_t(value) });
        return *this;
    }
    Tiff& u32(uint32_t value)
    {
        if (intel)
            bytes.insert(bytes.end(),
                { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) });
        else
            bytes.insert(bytes.end(),
                { uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value) });
        return *this;
    }
    /// A SHORT in the first two bytes of the value field, as cameras write the orientation.
    Tiff& shortEntry(uint16_t tag, uint16_t value)
    {
        // Type 3 is SHORT. The value fills the first two bytes and zeros fill the rest, so in
        // big-endian order a reader taking all four bytes sees the value shifted up by 16 bits.
        u16(tag).u16(3).u32(1).u16(value).u16(0);
        return *this;
    }
    // An entry takes 12 bytes. The last four hold the value itself if it fits, as with a single
    // LONG, and otherwise the offset where the value starts.
    Tiff& entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueField)
    {
        return u16(tag).u16(type).u32(count).u32(valueField);
    }
    Tiff& raw(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Tiff& zero(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
};

Bytes segment(uint8_t marker, const Bytes& payload)
{
    // A JPEG segment length counts its own two bytes but not the marker: a payload of 3 bytes
    // gives 5.
    size_t length = payload.size() + 2;
    Bytes out { 0xFF, marker, uint8_t(length >> 8), uint8_t(length) };
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes app1(const Tiff& tiff)
{
    // The six bytes before the TIFF block do not count towards the offsets inside it.
    Bytes payload { 'E', 'x', 'i', 'f', 0, 0 };
    payload.insert(payload.end(), tiff.bytes.begin(), tiff.bytes.end());
    return segment(0xE1, payload);
}

Bytes jpeg(const std::vector<Bytes>& segments)
{
    Bytes out { 0xFF, 0xD8 };
    for (auto& s : segments)
        out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), { 0xFF, 0xD9 });
    return out;
}

Bytes app0() { return segment(0xE0, { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 }); }

Tiff orientationTiff(bool intel, uint16_t orientation)
{
    Tiff tiff(intel);
    // One entry, then a next-IFD offset of 0, which ends the chain.
    tiff.u16(1).shortEntry(274, orientation).u32(0);
    return tiff;
}

struct Outcome {
    int completes = 0;
    std::vector<std::string> keys;
    ExifReader reader;
};

void read(Outcome& outcome, const Bytes& bytes)
{
    // The listener is added first because the reader finishes before processFromByteArray returns;
    // a later one would miss the event. It keeps a reference to the outcome, so the outcome must
    // stay where it is while the reader is in use.
    outcome.reader.addEventListener("complete", [&](scene::Event&) { ++outcome.completes; });
    outcome.reader.processFromByteArray(bytes);
    outcome.keys = outcome.reader.getKeys();
}

uint32_t orientationOf(const ExifReader& reader)
{
    auto value = reader.getValue("Orientation");
    // The fallback stands for a missing value or one of another type, and no test expects it as an
    // orientation.
    return std::holds_alternative<uint32_t>(value) ? std::get<uint32_t>(value) : 0xFFFFFFFF;
}

}

TEST(ExifReader, FindsTheOrientationWhereverTheRulesAllow)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool found;
        uint32_t orientation;
    };
    // The two lists differ only in how many segments precede APP1, four or five. That pins the
    // limit: the fifth segment is still examined and the sixth is not.
    std::vector<Bytes> fiveOthers(5, segment(0xE2, { 1, 2, 3 }));
    auto sixth = fiveOthers;
    sixth.push_back(app1(orientationTiff(true, 6)));
    auto fifth = std::vector<Bytes>(4, segment(0xE2, { 1, 2, 3 }));
    fifth.push_back(app1(orientationTiff(true, 6)));
    // For big-endian files 6 is expected as 0x60000, because the reader returns the whole
    // four-byte field 00 06 00 00 without moving the SHORT down.
    const Case cases[] = {
        { "little-endian orientation 6", jpeg({ app1(orientationTiff(true, 6)) }), true, 6 },
        { "big-endian orientation 6 keeps its position", jpeg({ app1(orientationTiff(false, 6)) }), true,
            0x60000 },
        { "big-endian orientation 8", jpeg({ app1(orientationTiff(false, 8)) }), true, 0x80000 },
        { "APP0 then APP1", jpeg({ app0(), app1(orientationTiff(true, 3)) }), true, 3 },
        { "APP1 as fifth segment", jpeg(fifth), true, 6 },
        { "APP1 as sixth segment", jpeg(sixth), false, 0 },
        { "PNG signature", Bytes { 0x89, 'P', 'N', 'G', 13, 10, 26, 10 }, false, 0 },
        { "empty", Bytes {}, false, 0 },
        { "wrong Exif header", jpeg({ segment(0xE1, { 'E', 'x', 'i', 'x', 0, 0, 'I', 'I', 42, 0 }) }), false,
            0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        read(outcome, c.bytes);
        // Completion is expected even when nothing is found, so a caller waiting for the event is
        // not left hanging.
        EXPECT_EQ(outcome.completes, 1);
        EXPECT_EQ(outcome.reader.hasKey("Orientation"), c.found);
        if (c.found)
            EXPECT_EQ(orientationOf(outcome.reader), c.orientation);
        else
            EXPECT_TRUE(outcome.keys.empty());
    }
}

TEST(ExifReader, ReadsKeptValuesForwardInEntryOrder)
{
    // IFD0 at 8: 3 entries (2 + 36 bytes) and the next-IFD offset end at 50, where the values start.
    Tiff tiff(false);
    // The values follow in the order of their entries: 6 bytes at 50, 8 at 56 and 20 at 64. The
    // reader moves only forward, so the offsets must rise like this.
    tiff.u16(3)
        .entry(271, 2, 6, 50) // "Canon\0": six bytes, kept for later
        .entry(282, 5, 1, 56) // XResolution 72/1
        .entry(36867, 2, 20, 64) // DateTimeOriginal
        .u32(0)
        .raw(std::string("Canon\0", 6))
        .u32(72)
        .u32(1)
        .raw(std::string("2013:12:01 10:20:30\0", 20));
    Outcome outcome;
    read(outcome, jpeg({ app1(tiff) }));
    EXPECT_EQ(outcome.keys, (std::vector<std::string> { "Make", "XResolution", "DateTimeOriginal" }));
    // The closing zero byte counts towards the length of 6 and stays in the string, so a
    // comparison with plain "Canon" would fail.
    EXPECT_EQ(std::get<std::string>(outcome.reader.getValue("Make")), std::string("Canon\0", 6));
    EXPECT_DOUBLE_EQ(std::get<double>(outcome.reader.getValue("XResolution")), 72.0);
    EXPECT_EQ(std::get<ExifDateTime>(outcome.reader.getValue("DateTimeOriginal")),
        (ExifDateTime { 2013, 12, 1, 10, 20, 30 }));
}

TEST(ExifReader, ZeroDateHasNoValue)
{
    Tiff tiff(true);
    // The value starts at 26: 8 bytes of header, 2 of count, 12 of entry and 4 of next-IFD offset.
    tiff.u16(1).entry(306, 2, 20, 26).u32(0).raw(std::string("0000:00:00 00:00:00\0", 20));
    Outcome outcome;
    read(outcome, jpeg({ app1(tiff) }));
    // The key list records that the entry was met, whereas hasKey asks for a usable value, so the
    // two differ here.
    EXPECT_EQ(outcome.keys, std::vector<std::string> { "DateTime" });
    EXPECT_FALSE(outcome.reader.hasKey("DateTime"));
}

TEST(ExifReader, FollowsTheExifSubIfdAndLetsIfd1Replace)
{
    // IFD0 (8): Orientation 1, sub-IFD pointer -> 38, next IFD -> 56.
    Tiff tiff(true);
    // Two entries end the first IFD at 8 + 2 + 24 + 4 = 38. The sub-IFD with its one entry takes
    // 18 bytes and ends at 56.
    tiff.u16(2).shortEntry(274, 1).entry(34665, 4, 1, 38).u32(56);
    // Sub-IFD (38): ExifImageWidth 640 as a LONG, no next.
    tiff.u16(1).entry(40962, 4, 1, 640).u32(0);
    // IFD1 (56): Orientation 8.
    tiff.u16(1).shortEntry(274, 8).u32(0);
    Outcome outcome;
    read(outcome, jpeg({ app1(tiff) }));
    // A key met twice is listed twice, but its value is the one read last, here 8 from IFD1.
    EXPECT_EQ(outcome.keys, (std::vector<std::string> { "Orientation", "ExifImageWidth", "Orientation" }));
    EXPECT_EQ(orientationOf(outcome.reader), 8u);
    EXPECT_EQ(std::get<uint32_t>(outcome.reader.getValue("ExifImageWidth")), 640u);
}

TEST(ExifReader, ReadsAtMostOneHundredEntries)
{
    // The IFD claims 300 entries: after 100 the next four bytes are the next-IFD offset.
    Tiff tiff(true);
    tiff.u16(300);
    // The orientations run from 1 to 100, so the final value tells which entry was the last one
    // read.
    for (int i = 0; i < 100; ++i)
        tiff.shortEntry(274, uint16_t(i + 1));
    tiff.u32(0); // taken as the next-IFD offset
    tiff.shortEntry(272, 1); // entry 101 is never read
    Outcome outcome;
    read(outcome, jpeg({ app1(tiff) }));
    // The list keeps repeated keys, which makes its size a count of the entries read.
    EXPECT_EQ(outcome.keys.size(), 100u);
    EXPECT_EQ(orientationOf(outcome.reader), 100u);
    EXPECT_FALSE(outcome.reader.hasKey("Model"));
}

TEST(ExifReader, CorruptBlocksEndInCompleteWithWhatWasRead)
{
    struct Case {
        const char* name;
        Tiff tiff;
        std::vector<std::string> keys;
    };
    Tiff pastTheEnd(true);
    // The readable orientation comes first and must survive the bad offset in the entry after it.
    pastTheEnd.u16(2).shortEntry(274, 6).entry(271, 2, 6, 0x7FFFFFF0).u32(0);
    Tiff hugeCount(true);
    // Offset 26 is valid, but just three bytes of text follow, far fewer than the count claims.
    hugeCount.u16(1).entry(271, 2, 0xFFFFFFFF, 26).u32(0).raw("abc");
    Tiff countOverflow(true); // 0x40000001 RATIONALs would wrap a 32-bit size to 8
    // The good entry comes second here, so the reader has to skip the bad one and carry on.
    countOverflow.u16(2).entry(282, 5, 0x40000001, 38).shortEntry(274, 3).u32(0);
    Tiff backwards(true); // next IFD pointing back at IFD0 would loop a reader that seeks
    // Offset 8 is the IFD just read. Following it would list Orientation again, and the expected
    // keys hold it once.
    backwards.u16(1).shortEntry(274, 6).u32(8);
    Tiff truncated(true);
    // Five entries are announced and one is present, with no next-IFD offset after it.
    truncated.u16(5).shortEntry(274, 6);
    Case cases[] = {
        { "value offset past the end", pastTheEnd, { "Orientation" } },
        { "ASCII count larger than the file", hugeCount, {} },
        { "count that overflows", countOverflow, { "Orientation" } },
        { "next IFD behind the reader", backwards, { "Orientation" } },
        { "entries cut short", truncated, { "Orientation" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        auto bytes = jpeg({ app1(c.tiff) });
        read(outcome, bytes);
        EXPECT_EQ(outcome.completes, 1);
        EXPECT_EQ(outcome.keys, c.keys);
    }
}

TEST(ExifReader, EveryCutOfAValidBlockCompletesOnce)
{
    Tiff tiff(false);
    tiff.u16(2).shortEntry(274, 6).entry(271, 2, 6, 38).u32(0).raw(std::string("Apple\0", 6));
    auto bytes = jpeg({ app0(), app1(tiff) });
    // Runs from the empty file to the complete one, 76 bytes, so the cut falls once inside each
    // marker, length, entry and value. Just the single completion is checked, as the keys found
    // depend on the cut.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        Outcome outcome;
        read(outcome, Bytes(bytes.begin(), bytes.begin() + long(length)));
        EXPECT_EQ(outcome.completes, 1);
    }
}
