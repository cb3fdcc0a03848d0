#pragma once

#include <optional>
#include <platform/Bitmap.h>
#include <platform/Fonts.h>
#include <string>
#include <vector>

namespace platform {

/// The `--photos` folder shown as a simple chooser over the app: a page of thumbnails with their
/// names, a button for the next page and one to cancel. It only draws and answers clicks; the
/// window glue opens it when a browse waits and hands the choice to the photo library.
class DesktopPhotoChooser {
public:
    static constexpr int COLUMNS = 4;
    static constexpr int ROWS = 2;
    static constexpr int PER_PAGE = COLUMNS * ROWS;

    explicit DesktopPhotoChooser(Fonts* fonts)
        : m_fonts(fonts)
    {
    }

    /// Shows the photos (paths); unreadable ones show a grey tile and can still be chosen, so the
    /// app's own error box tells the user.
    void open(const std::vector<std::string>& photos);
    void close();
    bool isOpen() const { return m_open; }
    int page() const { return m_page; }
    int pageCount() const;

    struct Click {
        enum class Kind { Photo, NextPage, Cancel } kind;
        size_t index = 0; // the photo, for Kind::Photo
    };
    /// What a click at a point of a width x height picture hits; none for the space between.
    /// A next-page click turns the page itself.
    std::optional<Click> click(double x, double y, int width, int height);
    /// The chooser drawn at width x height pixels.
    Bitmap picture(int width, int height) const;

    /// Where things are drawn at a picture size, for drawing and for hit tests alike.
    struct Layout {
        std::vector<std::pair<size_t, Rectangle>> tiles; // photo index and its tile
        Rectangle nextPage; // empty when there is one page
        Rectangle cancel;
        Rectangle title;
    };
    Layout layout(int width, int height) const;

private:
    struct Photo {
        std::string name;
        Bitmap thumbnail;
    };
    Fonts* m_fonts;
    std::vector<Photo> m_photos;
    bool m_open = false;
    int m_page = 0;
};

}
