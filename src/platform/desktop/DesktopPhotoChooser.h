#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Fonts.h>
#include <string>
#include <thread>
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

    /// The thumbnails' pictures, at most this many pixels a side: the decoders reduce the photos
    /// toward it as they read them.
    static constexpr int THUMBNAIL_WIDTH = 160;
    static constexpr int THUMBNAIL_HEIGHT = 120;

    explicit DesktopPhotoChooser(Fonts* fonts)
        : fontSource(fonts)
    {
    }
    ~DesktopPhotoChooser();
    DesktopPhotoChooser(const DesktopPhotoChooser&) = delete;
    DesktopPhotoChooser& operator=(const DesktopPhotoChooser&) = delete;

    /// Shows the photos (paths) at once; their thumbnails are decoded on workers, upright by their
    /// EXIF orientation, and arrive through the UI queue. Unreadable ones show a grey tile and can
    /// still be chosen, so the app's own error box tells the user.
    void open(const std::vector<std::string>& photos);
    void close();
    /// Whether every thumbnail of this opening has arrived (or failed).
    bool thumbnailsDone() const { return opened && pending == 0; }
    /// The thumbnail of a photo; empty while it is on its way or when the photo cannot be shown.
    const Bitmap& thumbnail(size_t index) const { return photoList.at(index).thumbnail; }
    /// The thumbnail of one file, as the workers make it (on the calling thread).
    static Bitmap thumbnailOf(const std::string& path);
    bool isOpen() const { return opened; }
    /// Changes whenever the picture would come out different at the same size (an opening, a
    /// thumbnail that arrived, a page turned), so that a drawn picture can be kept until then.
    uint64_t revision() const { return changes; }
    int page() const { return pageIndex; }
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
        bool failed = false;
    };
    /// What the workers share with the chooser: their list, the next file to take and whether to stop.
    struct Work {
        std::vector<std::string> paths;
        std::atomic<size_t> next { 0 };
        std::atomic<bool> stop { false };
    };
    void stopWorkers();

    Fonts* fontSource;
    std::vector<Photo> photoList;
    size_t pending = 0;
    std::shared_ptr<Work> workQueue;
    /// Holds the chooser for the workers' results; replaced on each opening so that late ones are dropped.
    std::shared_ptr<DesktopPhotoChooser*> selfPointer;
    std::vector<std::thread> workers;
    bool opened = false;
    int pageIndex = 0;
    uint64_t changes = 0;
};

}
