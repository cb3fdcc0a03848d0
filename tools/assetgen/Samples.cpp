// GCC 12 at -O3 reports the byte appends below (std::vector::insert into a short vector, and the
// growth it causes) as copies past the vector's old buffer: -Warray-bounds and
// -Wstringop-overread, a known false positive of that compiler inside std::vector. It would stop a
// Release build, so this file alone is spared them, on that compiler alone. The pragma comes
// before the includes because the warnings are reported inside the standard library's headers.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

#include "Samples.h"

#include "Art.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <turbojpeg.h>

namespace assetgen {

namespace {

    // The colours and hair length that set one portrait apart; portrait shares its geometry among
    // them.
    struct Look {
        Rgba backdropTop, backdropBottom, skin, skinShade, hair, sweater;
        bool longHair;
    };

    Look look(int index)
    {
        using namespace palette;
        static const Look looks[] = {
            { hex(0x7FB8E6), hex(0x2E6FB0), hex(0xF4C9A8), hex(0xE0A985), hex(0x5B3A1E), red, false },
            { hex(0xB5E3C4), hex(0x2F8A55), hex(0xD9A07A), hex(0xB97E58), hex(0x1E1A17), blue, true },
            { hex(0xF3D9A4), hex(0xC98F1A), hex(0x8D5A3B), hex(0x6E4429), hex(0x14110F), pine, false },
            { hex(0xCFE4F7), hex(0x6D9CCB), hex(0xFAD7C0), hex(0xE8B596), hex(0xD9A441), hex(0x7A3E9D),
                true },
            { hex(0xF6C4C4), hex(0xC0504D), hex(0xEDBB99), hex(0xD29A74), hex(0x8A3B1C), gold, false },
        };
        // Indexes past the table wrap round, so 5 gives the first look again. The index must not
        // be negative, because % would keep the sign.
        return looks[index % 5];
    }

    // A friendly cartoon portrait filling an upright w x h picture, face in the middle.
    void portrait(cairo_t* cr, double w, double h, int index)
    {
        const Look l = look(index);
        // Painting the whole surface first leaves it opaque, which matters to encodeJpeg because
        // JPEG stores no alpha.
        setVerticalGradient(cr, { 0, 0, w, h }, l.backdropTop, l.backdropBottom);
        cairo_paint(cr);
        // The drawing below is measured in these units from the face centre. A 900 x 1200 picture
        // has a unit of 9 and its centre at (450, 540); a 4000 x 3000 one has a unit of 30 and its
        // centre at (2000, 1350).
        const double unit = std::min(w, h) / 100; // the face is sized by the shorter side
        const double cx = w / 2;
        const double cy = h * 0.45;
        // The seed follows the look, so each index gets its own scatter of dots, and index 0 does
        // not seed with 0.
        Random random(uint32_t(index + 1));
        for (int i = 0; i < 40; ++i) {
            circlePath(cr, random.between(0, w), random.between(0, h), unit * random.between(0.3, 1.2));
            setColour(cr, withAlpha(palette::white, 0.5));
            cairo_fill(cr);
        }
        // Shoulders and neck.
        cairo_move_to(cr, cx - unit * 45, h);
        // The two curves mirror each other about cx and end on the bottom edge. The neck painted
        // next spans 14 to 32 units below the face centre, so it overlaps the neckline at 30 and
        // reaches up behind the chin at 27.
        cairo_curve_to(
            cr, cx - unit * 44, cy + unit * 38, cx - unit * 20, cy + unit * 30, cx, cy + unit * 30);
        cairo_curve_to(cr, cx + unit * 20, cy + unit * 30, cx + unit * 44, cy + unit * 38, cx + unit * 45, h);
        cairo_close_path(cr);
        setColour(cr, l.sweater);
        cairo_fill(cr);
        cairo_rectangle(cr, cx - unit * 8, cy + unit * 14, unit * 16, unit * 18);
        setColour(cr, l.skinShade);
        cairo_fill(cr);
        // Long hair goes on after the shoulders and before the head, so it falls over the sweater
        // but stays behind the face.
        if (l.longHair) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy + unit * 6);
            // The scale turns a unit circle into an oval. cairo transforms path points as they are
            // added, so the shape survives the restore that comes before the fill.
            cairo_scale(cr, unit * 27, unit * 34);
            circlePath(cr, 0, 0, 1);
            cairo_restore(cr);
            setColour(cr, l.hair);
            cairo_fill(cr);
        }
        // The head: an oval with ears.
        for (int side : { -1, 1 }) {
            cairo_save(cr);
            // The ears sit 21 units out, at the edge of the head, and are painted before it, so
            // the face covers their inner parts.
            cairo_translate(cr, cx + side * unit * 21, cy + unit * 2);
            cairo_scale(cr, unit * 4.5, unit * 7);
            circlePath(cr, 0, 0, 1);
            cairo_restore(cr);
            setColour(cr, l.skinShade);
            cairo_fill(cr);
        }
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, unit * 21, unit * 27);
        circlePath(cr, 0, 0, 1);
        cairo_restore(cr);
        setColour(cr, l.skin);
        cairo_fill(cr);
        // Hair across the top.
        cairo_move_to(cr, cx - unit * 22, cy - unit * 4);
        // The upper curve peaks at 0.25 * -4 + 0.75 * -36 = -28 units, just over the top of the
        // head at -27. The lower curve comes back at about -15 in the middle, which leaves the
        // forehead clear.
        cairo_curve_to(cr, cx - unit * 26, cy - unit * 36, cx + unit * 26, cy - unit * 36, cx + unit * 22,
            cy - unit * 4);
        cairo_curve_to(
            cr, cx + unit * 14, cy - unit * 18, cx - unit * 4, cy - unit * 20, cx - unit * 22, cy - unit * 4);
        cairo_close_path(cr);
        setColour(cr, l.hair);
        cairo_fill(cr);
        // Eyes, brows, nose, smile and cheeks.
        for (int side : { -1, 1 }) {
            const double ex = cx + side * unit * 8.5;
            const double ey = cy - unit * 1;
            cairo_save(cr);
            cairo_translate(cr, ex, ey);
            cairo_scale(cr, unit * 4.2, unit * 3.2);
            circlePath(cr, 0, 0, 1);
            cairo_restore(cr);
            setColour(cr, palette::white);
            cairo_fill(cr);
            // The pupil is shifted outwards by side, while the highlight after it is shifted left
            // on both eyes, so the light seems to come from one direction.
            circlePath(cr, ex + side * unit * 0.5, ey + unit * 0.4, unit * 2);
            setColour(cr, hex(0x3B2A1E));
            cairo_fill(cr);
            circlePath(cr, ex + side * unit * 0.5 - unit * 0.6, ey - unit * 0.3, unit * 0.6);
            setColour(cr, palette::white);
            cairo_fill(cr);
            cairo_move_to(cr, ex - unit * 4.5, ey - unit * 5.5);
            cairo_curve_to(cr, ex - unit * 2, ey - unit * 7.5, ex + unit * 2, ey - unit * 7.5,
                ex + unit * 4.5, ey - unit * 5.8);
            setColour(cr, l.hair);
            cairo_set_line_width(cr, unit * 1.4);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
            cairo_save(cr);
            cairo_translate(cr, cx + side * unit * 12, cy + unit * 8);
            cairo_scale(cr, unit * 4, unit * 2.6);
            circlePath(cr, 0, 0, 1);
            cairo_restore(cr);
            setColour(cr, withAlpha(palette::cheek, 0.45));
            cairo_fill(cr);
        }
        cairo_move_to(cr, cx, cy + unit * 1);
        cairo_curve_to(
            cr, cx - unit * 2.5, cy + unit * 6, cx - unit * 1, cy + unit * 8, cx + unit * 2, cy + unit * 7.5);
        setColour(cr, l.skinShade);
        cairo_set_line_width(cr, unit * 1.2);
        cairo_stroke(cr);
        cairo_move_to(cr, cx - unit * 9, cy + unit * 12);
        // The lips are two curves between the same corners. At the middle the lower one reaches
        // 0.25 * 12 + 0.75 * 19 = 17.25 units and the upper one 13.5, so the open mouth is 3.75
        // units high there.
        cairo_curve_to(
            cr, cx - unit * 5, cy + unit * 19, cx + unit * 5, cy + unit * 19, cx + unit * 9, cy + unit * 12);
        cairo_curve_to(
            cr, cx + unit * 4, cy + unit * 14, cx - unit * 4, cy + unit * 14, cx - unit * 9, cy + unit * 12);
        cairo_close_path(cr);
        setColour(cr, hex(0x9C2F35));
        cairo_fill(cr);
    }

    Canvas storedPicture(const SampleSpec& recipe)
    {
        // The recipe gives the stored size. For a quarter turn the upright size has the two sides
        // swapped, so a stored 1200 x 900 is drawn as a 900 x 1200 portrait.
        Canvas canvas(recipe.width, recipe.height, 1);
        cairo_t* cr = canvas.cr();
        const bool sideways = recipe.orientation == 6 || recipe.orientation == 8;
        const double uprightWidth = sideways ? recipe.height : recipe.width;
        const double uprightHeight = sideways ? recipe.width : recipe.height;
        // Orientation 6 means "turn a quarter clockwise to show", so the stored picture is the
        // upright one turned a quarter counter-clockwise; 8 is the other way round.
        if (recipe.orientation == 6) {
            // An upright point (x, y) lands at (y, uprightWidth - x), so the upright top left
            // corner is stored at the bottom left. Without the translation the turned picture
            // would lie above the canvas.
            cairo_translate(cr, 0, uprightWidth);
            cairo_rotate(cr, -M_PI / 2);
        } else if (recipe.orientation == 8) {
            // Here (x, y) lands at (uprightHeight - y, x), so the upright top left corner is
            // stored at the top right. Other orientation values are drawn without a turn.
            cairo_translate(cr, uprightHeight, 0);
            cairo_rotate(cr, M_PI / 2);
        }
        portrait(cr, uprightWidth, uprightHeight, recipe.look);
        return canvas;
    }

    // Returns an empty vector when encoding fails, and callers test the size before they look into
    // the bytes.
    std::vector<uint8_t> encodeJpeg(const Canvas& canvas)
    {
        cairo_surface_flush(canvas.surface());
        tjhandle encoder = tjInitCompress();
        // With a null buffer TurboJPEG allocates the output itself, so the bytes are copied out
        // before the buffer goes back through tjFree.
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        std::vector<uint8_t> bytes;
        // Opaque ARGB32 words are B, G, R, A in memory on this little-endian machine.
        if (tjCompress2(encoder, cairo_image_surface_get_data(canvas.surface()), canvas.pixelWidth(),
                cairo_image_surface_get_stride(canvas.surface()), canvas.pixelHeight(), TJPF_BGRA, &jpeg,
                &size, TJSAMP_420, 90, 0)
            == 0)
            bytes.assign(jpeg, jpeg + size);
        else
            std::fprintf(stderr, "assetgen: JPEG encoding failed: %s\n", tjGetErrorStr2(encoder));
        tjFree(jpeg);
        tjDestroy(encoder);
        return bytes;
    }

    // Builds a TIFF block in memory in either byte order. Positions count from the start of the
    // block, as TIFF offsets do, and writes may come in any order, so a field can be filled in
    // once its value is known.
    class TiffWriter {
    public:
        explicit TiffWriter(bool bigEndian)
            : isBigEndian(bigEndian)
        {
        }
        void u16(size_t at, uint16_t value)
        {
            grow(at + 2);
            // The high byte comes first in big-endian order and second otherwise: 274 is 0x0112
            // and is stored as 01 12 or as 12 01.
            output[at + (isBigEndian ? 0 : 1)] = uint8_t(value >> 8);
            output[at + (isBigEndian ? 1 : 0)] = uint8_t(value);
        }
        void u32(size_t at, uint32_t value)
        {
            grow(at + 4);
            // i = 0 takes the most significant byte, so 8 is stored as 00 00 00 08 in big-endian
            // order and as 08 00 00 00 in the other.
            for (int i = 0; i < 4; ++i)
                output[at + size_t(isBigEndian ? i : 3 - i)] = uint8_t(value >> (8 * (3 - i)));
        }
        void text(size_t at, const char* value)
        {
            // The closing zero byte is written too, because a TIFF text counts it in its length.
            const size_t length = std::strlen(value) + 1;
            grow(at + length);
            std::memcpy(output.data() + at, value, length);
        }
        // The reference is to the vector itself, so it stays valid when later writes make the
        // vector grow.
        std::vector<uint8_t>& bytes() { return output; }

    private:
        void grow(size_t size)
        {
            // New bytes are zero, which fills gaps such as the unused half of a field that holds a
            // 16-bit value.
            if (output.size() < size) output.resize(size, 0);
        }
        bool isBigEndian;
        std::vector<uint8_t> output;
    };

}

const std::vector<SampleSpec>& sampleTable()
{
    // Sizes are those of the stored picture. Orientation 0 leaves the EXIF segment out, whereas 1
    // writes a segment that asks for no turn.
    static const std::vector<SampleSpec> table = {
        { "face-upright.jpg", 900, 1200, 0, false, true, 0 },
        { "face-orientation-6-mm.jpg", 1200, 900, 6, true, false, 1 },
        { "face-orientation-8-ii.jpg", 1280, 960, 8, false, true, 2 },
        { "face-4000x3000.jpg", 4000, 3000, 1, false, false, 3 },
        { "face.png", 600, 800, 0, false, false, 4 },
    };
    return table;
}

std::vector<uint8_t> exifSegment(int orientation, bool bigEndian, int width, int height)
{
    enum : uint16_t { ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5 };
    TiffWriter tiff(bigEndian);
    auto& bytes = tiff.bytes();
    // The eight-byte TIFF header: the byte order mark twice, the fixed number 42 and the offset of
    // the first directory, which follows directly at 8.
    bytes = { uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I') };
    tiff.u16(2, 42);
    tiff.u32(4, 8);

    // IFD0 right after the header, its values after it, then the Exif sub-IFD and its values.
    const size_t ifd0 = 8;
    // Must match the number of entries put into IFD0 below, as it fixes where the values start: 8
    // + 2 + 8 * 12 + 4 = 110. With an extra entry the directory would run into them.
    const size_t ifd0Entries = 8;
    size_t data = ifd0 + 2 + ifd0Entries * 12 + 4;
    int entry = 0;
    // Adds the next 12-byte entry and returns the position of its value field, for the caller to
    // fill. The third entry of IFD0 starts at 8 + 2 + 2 * 12 = 34, so its value field is at 42.
    auto put = [&](size_t ifd, uint16_t tag, uint16_t type, uint32_t count) {
        const size_t at = ifd + 2 + size_t(entry++) * 12;
        tiff.u16(at, tag);
        tiff.u16(at + 2, type);
        tiff.u32(at + 4, count);
        return at + 8;
    };
    // Stores the text in the value area and its offset in the entry. This suits texts longer than
    // four bytes with their zero, since TIFF keeps shorter values in the field itself. Padding
    // keeps offsets even: "Snowtrot" takes 9 bytes at 110, so the next value goes to 120.
    auto putText = [&](size_t ifd, uint16_t tag, const char* value) {
        const size_t field = put(ifd, tag, ASCII, uint32_t(std::strlen(value) + 1));
        tiff.u32(field, uint32_t(data));
        tiff.text(data, value);
        data += std::strlen(value) + 1;
        data += data % 2;
    };
    // A rational takes eight bytes, too many for the field, so the entry holds an offset to the
    // two numbers.
    auto putRational = [&](size_t ifd, uint16_t tag, uint32_t numerator, uint32_t denominator) {
        tiff.u32(put(ifd, tag, RATIONAL, 1), uint32_t(data));
        tiff.u32(data, numerator);
        tiff.u32(data + 4, denominator);
        data += 8;
    };
    tiff.u16(ifd0, ifd0Entries);
    // TIFF wants the entries of a directory in ascending tag order, so a new tag belongs at its
    // sorted place.
    putText(ifd0, 271, "Snowtrot");
    putText(ifd0, 272, "Sample Camera");
    // A SHORT sits in the first two bytes of its four-byte field in both byte orders. Writing it
    // with u32 would put it in the wrong half of a big-endian file.
    tiff.u16(put(ifd0, 274, SHORT, 1), uint16_t(orientation));
    putRational(ifd0, 282, 72, 1);
    putRational(ifd0, 283, 72, 1);
    tiff.u16(put(ifd0, 296, SHORT, 1), 2);
    putText(ifd0, 306, "2013:12:01 10:20:30");
    // The position of the sub-directory depends on the values still being added, so the field is
    // kept here and filled in below.
    const size_t exifFieldAt = put(ifd0, 34665, LONG, 1);
    tiff.u32(ifd0 + 2 + ifd0Entries * 12, 0); // no IFD1

    // By now the IFD0 values are complete and data stands at 170, an even offset, so the
    // sub-directory can start there.
    const size_t exifIfd = data;
    tiff.u32(exifFieldAt, uint32_t(exifIfd));
    const size_t exifEntries = 3;
    // put numbers entries from this counter, so it restarts for the new directory. The new value
    // area begins at 170 + 2 + 3 * 12 + 4 = 212.
    entry = 0;
    data = exifIfd + 2 + exifEntries * 12 + 4;
    tiff.u16(exifIfd, exifEntries);
    putText(exifIfd, 36867, "2013:12:01 10:20:30");
    tiff.u32(put(exifIfd, 40962, LONG, 1), uint32_t(width));
    tiff.u32(put(exifIfd, 40963, LONG, 1), uint32_t(height));
    tiff.u32(exifIfd + 2 + exifEntries * 12, 0);

    // The APP1 marker, two bytes for the length set below, and the EXIF identifier with its two
    // zeros. Offsets inside the TIFF block count from after these ten bytes.
    std::vector<uint8_t> segment = { 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0 };
    segment.insert(segment.end(), bytes.begin(), bytes.end());
    // A JPEG segment length counts its own two bytes but not the marker. The TIFF block is 232
    // bytes, so the segment has 242 and the length is 240, written high byte first whatever order
    // the TIFF block uses.
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    return segment;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> realPhotoSamples(const std::string& photoFolder)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> samples;
    const std::filesystem::path file = std::filesystem::path(photoFolder) / "astronaut.png";
    std::ifstream in(file, std::ios::binary);
    // The file is read whole so that the PNG sample carries its exact bytes; cairo decodes the
    // picture separately from the same path.
    std::vector<uint8_t> png { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    cairo_surface_t* photo = png.empty() ? nullptr : cairo_image_surface_create_from_png(file.c_str());
    if (!photo || cairo_surface_status(photo) != CAIRO_STATUS_SUCCESS) {
        if (photo) cairo_surface_destroy(photo);
        std::fprintf(stderr, "assetgen: no real photo at %s (scripts/setup takes it); samples without it\n",
            file.c_str());
        return samples;
    }
    const int width = cairo_image_surface_get_width(photo), height = cairo_image_surface_get_height(photo);
    // The canvas has the photo's sides swapped and gets the same quarter turn as orientation 6 in
    // storedPicture, so a viewer that follows the tag shows the photo upright.
    Canvas sideways(height, width, 1);
    cairo_t* cr = sideways.cr();
    cairo_translate(cr, 0, width);
    cairo_rotate(cr, -M_PI / 2);
    cairo_set_source_surface(cr, photo, 0, 0);
    cairo_paint(cr);
    // Drops this function's reference; the context holds its own for as long as the photo is its
    // source.
    cairo_surface_destroy(photo);

    std::vector<uint8_t> jpeg = encodeJpeg(sideways);
    // When encoding fails, neither sample is added, the untouched PNG included.
    if (jpeg.size() > 4) {
        // In place of the encoder's JFIF segment, as cameras write it.
        const bool hasJfif = jpeg[2] == 0xFF && jpeg[3] == 0xE0;
        // The segment length counts from its own position at byte 4, so a length of 16 ends the
        // segment at byte 20. Without a JFIF segment the copy resumes right after the two-byte
        // SOI.
        const size_t jfifEnd = hasJfif ? 4 + (size_t(jpeg[4]) << 8 | jpeg[5]) : 2;
        std::vector<uint8_t> stored(jpeg.begin(), jpeg.begin() + 2);
        const auto exif = exifSegment(6, false, sideways.pixelWidth(), sideways.pixelHeight());
        stored.insert(stored.end(), exif.begin(), exif.end());
        stored.insert(stored.end(), jpeg.begin() + long(jfifEnd), jpeg.end());
        samples.emplace_back("astronaut.png", std::move(png));
        samples.emplace_back("astronaut-orientation-6.jpg", std::move(stored));
    }
    return samples;
}

std::vector<uint8_t> makeSample(const SampleSpec& recipe)
{
    const Canvas picture = storedPicture(recipe);
    if (recipe.file.ends_with(".png")) return picture.png();
    std::vector<uint8_t> jpeg = encodeJpeg(picture);
    // An empty result from a failed encoding leaves here too, before the header bytes are read.
    if (recipe.orientation == 0 || jpeg.size() < 4) return jpeg;

    // The encoder writes SOI and a JFIF APP0; the EXIF APP1 goes after the JFIF segment, or in
    // its place as cameras write it.
    const bool hasJfif = jpeg[2] == 0xFF && jpeg[3] == 0xE0;
    const size_t jfifEnd = hasJfif ? 4 + (size_t(jpeg[4]) << 8 | jpeg[5]) : 2;
    // Keeps the start of the file up to the end of the JFIF segment, or just SOI. The rest is
    // copied from jfifEnd in both cases, so the JFIF segment appears once or is dropped.
    std::vector<uint8_t> file(jpeg.begin(), jpeg.begin() + long(recipe.keepJfif ? jfifEnd : 2));
    // The EXIF data records the stored width and height, before the turn that the orientation asks
    // for.
    const auto exif = exifSegment(recipe.orientation, recipe.bigEndian, recipe.width, recipe.height);
    file.insert(file.end(), exif.begin(), exif.end());
    file.insert(file.end(), jpeg.begin() + long(jfifEnd), jpeg.end());
    return file;
}

}
