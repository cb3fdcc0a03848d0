#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <scene/EventDispatcher.h>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace snowtrot {

/// A local date and time as a photo's EXIF block writes it (month 1-12).
struct ExifDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const ExifDateTime&) const = default;
};

/// One recorded value: none, the raw 32-bit value field, a RATIONAL's quotient, a text, or a date.
using ExifValue = std::variant<std::monostate, uint32_t, double, std::string, ExifDateTime>;

/// Reads the EXIF block of a JPEG held in memory, forward only: it never moves back, so no offset in
/// the file can make it loop. Whatever the bytes, `processFromByteArray` ends by dispatching
/// "complete" exactly once with what was read so far.
class ExifReader : public scene::EventDispatcher {
public:
    ExifReader();

    void processFromByteArray(std::span<const uint8_t> bytes);

    /// True when a value other than none is recorded under the name.
    bool hasKey(const std::string& name) const;
    ExifValue getValue(const std::string& name) const;
    /// Every name recorded, in the order found (a name may occur twice).
    const std::vector<std::string>& getKeys() const { return exifKeys; }

    /// TIFF field types and their sizes in bytes.
    static const std::map<uint16_t, uint32_t>& DATASIZES();
    /// Tag numbers and the names callers ask for.
    static const std::map<uint16_t, std::string>& TAGS();

private:
    struct OutOfData { };
    struct KeptEntry {
        std::string name;
        uint32_t offset;
        uint32_t count;
        uint16_t type;
    };

    void processData();
    void readIFD(int level, int depth = 0);
    void skipTo(uint64_t offset);
    uint8_t readByte();
    uint16_t readShort();
    uint32_t readLong();
    void record(const std::string& name, ExifValue value);
    void stop();

    std::span<const uint8_t> data;
    size_t base = 0; // where the TIFF header starts in data
    size_t cursor = 0; // absolute read position in data before the TIFF header is found
    bool intel = false;
    uint64_t loc = 0;
    std::map<std::string, ExifValue> exif;
    std::vector<std::string> exifKeys;
};

}
