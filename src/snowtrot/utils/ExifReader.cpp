/*
 * Finds the EXIF block near the start of a JPEG and records the tags it knows under their names.
 * The JPEG segments are walked with an absolute cursor; from the TIFF header on, reading goes
 * through a second position, relative to that header, which only moves forward. Each directory is
 * read whole first, then the values stored outside it, then the directories it points to. Running
 * out of bytes throws, and the throw is caught either around a nested directory or at the entry
 * point, so earlier records survive. The byte order has to be known before the first multi-byte
 * TIFF read.
 */
#include "ExifReader.h"

#include <cstdlib>

namespace snowtrot {

namespace {

    constexpr uint16_t EXIF_SUB_IFD_TAG = 34665;
    constexpr uint32_t MAX_ENTRIES = 100;
    // Sub-IFDs may point to further sub-IFDs; a crafted chain must not exhaust the stack.
    constexpr int MAX_IFD_DEPTH = 8;

    bool isDateTag(const std::string& name)
    {
        return name == "DateTime" || name == "DateTimeOriginal" || name == "DateTimeDigitized";
    }

    /// "2013:12:01 10:20:30" split at every ':' and ' ', each piece read as its leading whole number.
    std::optional<ExifDateTime> parseDate(const std::string& text)
    {
        std::vector<int> numbers;
        std::string piece;
        auto flush = [&] {
            numbers.push_back(std::atoi(piece.c_str()));
            piece.clear();
        };
        for (char ch : text) {
            if (ch == ':' || ch == ' ')
                flush();
            else
                piece += ch;
        }
        // The last piece has no separator behind it. This also guarantees at least one number, so
        // numbers[0] exists even for an empty text.
        flush();
        // Missing parts become 0, so "2013:12:01" gives midnight; pieces after the sixth are
        // dropped.
        numbers.resize(6, 0);
        // Turns away blank or zeroed dates such as "0000:00:00 00:00:00", whose year reads as 0;
        // 1990 itself is turned away too.
        if (numbers[0] <= 1990) return std::nullopt;
        return ExifDateTime { numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5] };
    }

}

const std::map<uint16_t, uint32_t>& ExifReader::DATASIZES()
{
    static const std::map<uint16_t, uint32_t> sizes {
        { 1, 1 },
        { 2, 1 },
        { 3, 2 },
        { 4, 4 },
        { 5, 8 },
        { 6, 1 },
        { 7, 1 },
        { 8, 2 },
        { 9, 4 },
        { 10, 8 },
        { 11, 4 },
        { 12, 8 },
    };
    return sizes;
}

const std::map<uint16_t, std::string>& ExifReader::TAGS()
{
    static const std::map<uint16_t, std::string> tags {
        { 270, "ImageDescription" },
        { 271, "Make" },
        { 272, "Model" },
        { 274, "Orientation" },
        { 282, "XResolution" },
        { 283, "YResolution" },
        { 296, "ResolutionUnit" },
        { 305, "Software" },
        { 306, "DateTime" },
        { 318, "WhitePoint" },
        { 319, "PrimaryChromaticities" },
        { 529, "YCbCrCoefficients" },
        { 531, "YCbCrPositioning" },
        { 532, "ReferenceBlackWhite" },
        { 33432, "Copyright" },
        { 33434, "ExposureTime" },
        { 33437, "FNumber" },
        { 34850, "ExposureProgram" },
        { 34855, "IsoSpeedRatings" },
        { 36864, "ExifVersion" },
        { 36867, "DateTimeOriginal" },
        { 36868, "DateTimeDigitized" },
        { 37121, "ComponentsConfiguration" },
        { 37122, "CompressedBitsPerPixel" },
        { 37377, "ShutterSpeedValue" },
        { 37378, "ApertureValue" },
        { 37379, "BrightnessValue" },
        { 37380, "ExposureBiasValue" },
        { 37381, "MaxApertureValue" },
        { 37382, "SubjectDistance" },
        { 37383, "MeteringMode" },
        { 37384, "LightSource" },
        { 37385, "Flash" },
        { 37386, "FocalLength" },
        { 37500, "MakerNote" },
        { 37510, "UserComment" },
        { 37520, "SubsecTime" },
        { 37521, "SubsecTimeOriginal" },
        { 37522, "SubsecTimeDigitized" },
        { 40960, "FlashPixVersion" },
        { 40961, "ColorSpace" },
        { 40962, "ExifImageWidth" },
        { 40963, "ExifImageHeight" },
        { 40964, "RelatedSoundFile" },
        { 40965, "ExifInteroperabilityOffset" },
        { 41486, "FocalPlaneXResolution" },
        { 41487, "FocalPlaneYResolution" },
        { 41488, "FocalPlaneResolutionUnit" },
        { 41493, "ExposureIndex" },
        { 41495, "SensingMethod" },
        { 41728, "FileSource" },
        { 41729, "SceneType" },
        { 41730, "CFAPattern" },
    };
    return tags;
}

ExifReader::ExifReader()
{
    // Built once up front so that reading a photo never pays for the tables.
    DATASIZES();
    TAGS();
}

void ExifReader::processFromByteArray(std::span<const uint8_t> bytes)
{
    data = bytes;
    cursor = 0;
    try {
        processData();
    } catch (const OutOfData&) {
        // The photo ended early: keep what was read.
    }
    stop();
}

// A name recorded with no value counts as absent here, although getKeys() still lists it.
bool ExifReader::hasKey(const std::string& name) const
{
    auto found = exif.find(name);
    return found != exif.end() && !std::holds_alternative<std::monostate>(found->second);
}

ExifValue ExifReader::getValue(const std::string& name) const
{
    auto found = exif.find(name);
    return found == exif.end() ? ExifValue {} : found->second;
}

void ExifReader::processData()
{
    auto next = [&]() -> uint8_t {
        if (cursor >= data.size()) throw OutOfData {};
        return data[cursor++];
    };
    if (next() != 0xFF || next() != 0xD8) return;

    uint8_t markerHigh = 0, markerLow = 0;
    // Looks at no more than five segments. If none of them has the low marker byte 0xE1, the check
    // after the loop ends the read without any record.
    for (int segment = 0; segment < 5; ++segment) {
        markerHigh = next();
        markerLow = next();
        uint16_t length = uint16_t(next() << 8);
        length |= next();
        if (markerLow == 0xE1) break;
        // The length counts its own two bytes, so a segment of length 16 has 14 left to skip. A
        // smaller value than 2 would move the cursor backwards.
        if (length < 2) return;
        cursor += length - 2;
        if (cursor > data.size()) throw OutOfData {};
    }
    if (markerHigh != 0xFF || markerLow != 0xE1) return;

    static constexpr uint8_t exifHeader[] = { 0x45, 0x78, 0x69, 0x66, 0x00, 0x00 };
    for (uint8_t expected : exifHeader) {
        if (next() != expected) return;
    }

    base = cursor;
    if (base + 8 > data.size()) throw OutOfData {};
    // The header opens with "MM" for big-endian and "II" for little-endian; any first byte other
    // than 'M' is taken as little-endian.
    intel = data[base] != 0x4D;
    // The IFD0 offset of the header is not read: IFD0 is taken to follow the header directly.
    loc = 8;
    readIFD(0);
}

// Level 0 follows both the sub-IFD and the next IFD; level 1 follows neither. A sub-IFD is read at
// level 0 as well, so it can lead to further ones, and depth is what limits the recursion.
void ExifReader::readIFD(int level, int depth)
{
    if (depth > MAX_IFD_DEPTH) return;
    uint32_t entryCount = readShort();
    if (entryCount > MAX_ENTRIES) entryCount = MAX_ENTRIES;

    std::vector<KeptEntry> kept;
    uint32_t subIfdOffset = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        uint16_t tag = readShort();
        uint16_t type = readShort();
        uint32_t count = readLong();
        uint32_t valueField = readLong();

        auto name = TAGS().find(tag);
        if (name != TAGS().end()) {
            auto size = DATASIZES().find(type);
            // 64-bit product: a count near 2^32 must not wrap into a small size.
            if (size != DATASIZES().end() && uint64_t(size->second) * count <= 4)
                record(name->second, valueField);
            else
                kept.push_back({ name->second, valueField, count, type });
        }
        if (tag == EXIF_SUB_IFD_TAG) subIfdOffset = valueField;
    }
    uint32_t nextIfdOffset = readLong();

    // Done only after the whole directory, because following an offset moves the reader past the
    // entries still to come.
    for (auto& entry : kept) {
        if (entry.offset < loc) {
            // Behind the reader: it never goes back, so such a value is recorded as none.
            record(entry.name, std::monostate {});
            continue;
        }
        skipTo(entry.offset);
        if (entry.type == 5) {
            uint32_t numerator = readLong();
            uint32_t denominator = readLong();
            // Only the first RATIONAL of an entry is read. A zero denominator gives infinity or
            // NaN, not an error.
            record(entry.name, double(numerator) / double(denominator));
        } else if (entry.type == 2) {
            if (base + loc + entry.count > data.size()) throw OutOfData {};
            // The count covers the terminating NUL, so a text from the file usually ends with one.
            std::string text(reinterpret_cast<const char*>(data.data() + base + loc), entry.count);
            loc += entry.count;
            if (isDateTag(entry.name)) {
                auto date = parseDate(text);
                record(entry.name, date ? ExifValue(*date) : ExifValue {});
            } else {
                record(entry.name, std::move(text));
            }
        } else {
            record(entry.name, std::monostate {});
        }
    }

    // An offset behind the reader is ignored, since skipTo() would stay put and the bytes there
    // would be misread as a directory.
    if (level == 0 && subIfdOffset != 0 && subIfdOffset >= loc) {
        try {
            skipTo(subIfdOffset);
            readIFD(0, depth + 1);
        } catch (const OutOfData&) {
            // Only the sub-IFD's read ends here.
        }
    }
    if (nextIfdOffset != 0 && nextIfdOffset >= loc) {
        skipTo(nextIfdOffset);
        if (level == 0) {
            try {
                readIFD(1, depth + 1);
            } catch (const OutOfData&) {
            }
        }
    }
}

void ExifReader::skipTo(uint64_t offset)
{
    if (offset > loc) loc = offset;
    // The position may equal the size, one past the last byte; the next readByte() then throws.
    if (base + loc > data.size()) throw OutOfData {};
}

uint8_t ExifReader::readByte()
{
    if (base + loc >= data.size()) throw OutOfData {};
    return data[base + loc++];
}

uint16_t ExifReader::readShort()
{
    uint16_t first = readByte();
    uint16_t second = readByte();
    return intel ? uint16_t(first | second << 8) : uint16_t(first << 8 | second);
}

uint32_t ExifReader::readLong()
{
    // Unsigned 32-bit elements keep the shift by 24 out of a signed int's sign bit.
    uint32_t bytes[4];
    for (auto& byte : bytes)
        byte = readByte();
    if (intel) return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    return bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// The last record under a name wins, even when it is none: an XResolution in the next IFD replaces
// the one from IFD0, and getKeys() lists both.
void ExifReader::record(const std::string& name, ExifValue value)
{
    exif[name] = std::move(value);
    exifKeys.push_back(name);
}

void ExifReader::stop()
{
    // The span does not own the photo's bytes, so it is dropped before listeners run and none is
    // left pointing at the caller's buffer.
    data = {};
    dispatchEventWith(scene::Event::COMPLETE);
}

}
