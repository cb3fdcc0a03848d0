// snowtrot-render: one make into a video. Boots the app on the scripted device with an offscreen
// renderer, casts the given heads, opens the dance player and records what it composes, picture by
// picture, with the dance's music. The pictures are composed in the encoder's own form: the heads
// the player placed, drawn under the video's decoded planes through its matte, so that no picture
// is drawn on the GPU or turned into RGB and back. One process per render: the app keeps its state
// in process-wide objects, and a render that crashes takes nothing else with it.
#include <CLI/CLI.hpp>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <formats/ShareSound.h>
#include <iostream>
#include <map>
#include <optional>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Frame.h>
#include <platform/OffscreenRenderDevice.h>
#include <platform/PlanarPicture.h>
#include <platform/Services.h>
#include <platform/desktop/FfmpegVideo.h>
#include <platform/desktop/FfmpegVideoRecorder.h>
#include <platform/desktop/TtfFonts.h>
#include <platform/scripted/ScriptedAudio.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <platform/scripted/ScriptedServices.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <scene/Stage.h>
#include <scene/Texture.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/screens/ScreenVideoPlayer.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 1136;
constexpr int HEIGHT = 640;
constexpr int POSTER_FRAME = 240;
constexpr int DECODER_THREADS = 4;
/// Composing a picture takes about 3 ms, longer than the encoder takes for it: in bands at once it
/// stays off the encoder's pace.
constexpr int COMPOSE_BANDS = 4;
/// The share page's video: CRF 23 is about 30% smaller than 20 for the same encoding time, and
/// still looks clean on flat cartoon art (SSIM about 0.990 against 0.993 on the dance).
constexpr int SHARE_VIDEO_CRF = 23;

struct Options {
    std::string install;
    std::string output;
    std::string poster;
    /// By elf, the PNG of its head; empty: the grey placeholder.
    std::array<std::string, 5> heads;
    /// 0: the whole clip.
    double seconds = 0;
    int threads = 0;
    /// Every display frame drawn and shown as on a screen, the pictures drawn again from it: the
    /// slow way, kept to check that the fast one records the same video.
    bool presentEveryFrame = false;
    /// Each picture drawn once by the app's renderer and read back, as before the planes.
    bool drawWithRenderer = false;
    /// The encoder's constant quality, 0 (lossless) to 51.
    int quality = SHARE_VIDEO_CRF;
};

/// The options, strictly: a number with anything after it or out of its range is refused.
std::optional<Options> parse(int argc, char** argv, int& exitCode)
{
    Options options;
    CLI::App app { "One make into a video: the app's dance player recorded headless.", "snowtrot-render" };
    app.set_version_flag("--version", std::string("snowtrot-render ") + SNOWTROT_VERSION);
    app.add_option("--install", options.install, "the app's install folder")->required();
    app.add_option("--output", options.output, "the video to write (.mp4)")->required();
    app.add_option("--poster", options.poster, "the poster picture to write (.jpg)")->required();
    std::vector<std::string> heads;
    app.add_option("--head", heads, "ELF=FILE.png: the head elf ELF (0-4) wears; others get the placeholder")
        ->check([](const std::string& value) {
            return value.size() > 2 && value[1] == '=' && value[0] >= '0' && value[0] <= '4'
                ? std::string()
                : std::string("a head is ELF=FILE.png with ELF from 0 to 4");
        });
    app.add_option("--seconds", options.seconds, "render only the first S seconds (0: the whole clip)")
        ->check(CLI::Range(0.0, 3600.0));
    app.add_option("--threads", options.threads,
           "threads to decode the dance and to encode the video (0: its own choice)")
        ->check(CLI::Range(0, 64));
    app.add_option("--quality", options.quality, "the encoder's constant quality, 0 (lossless) to 51")
        ->check(CLI::Range(0, 51))
        ->capture_default_str();
    app.add_flag("--present-every-frame", options.presentEveryFrame,
        "draw and show every display frame and take the pictures from it (the slow way, for checks)");
    app.add_flag("--draw-with-renderer", options.drawWithRenderer,
        "draw each picture once with the app's renderer instead of composing it in the video's planes");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        exitCode = app.exit(error);
        return std::nullopt;
    }
    for (const auto& head : heads)
        options.heads[size_t(head[0] - '0')] = head.substr(2);
    return options;
}

/// The offscreen device as the app sees it, where showing a frame only starts its drawing: the
/// picture is read once the next one's work is done, and counts the frames begun meanwhile.
class OverlappingDevice : public platform::RenderDevice {
public:
    explicit OverlappingDevice(platform::RenderDevice& device)
        : innerDevice(device)
    {
    }

    platform::TextureId createTexture(const platform::Bitmap& bitmap, bool smoothing) override
    {
        return innerDevice.createTexture(bitmap, smoothing);
    }
    bool updateTexture(platform::TextureId texture, const platform::Bitmap& bitmap) override
    {
        // Pictures composed in the planes are never drawn: new pixels for a texture would never
        // be looked at.
        if (undrawn) return bitmap.width() > 0 && bitmap.height() > 0;
        return innerDevice.updateTexture(texture, bitmap);
    }
    void destroyTexture(platform::TextureId texture) override { innerDevice.destroyTexture(texture); }
    int pixelWidth() const override { return innerDevice.pixelWidth(); }
    int pixelHeight() const override { return innerDevice.pixelHeight(); }
    void setViewport(const platform::Rectangle& pixels) override { innerDevice.setViewport(pixels); }
    platform::Rectangle viewport() const override { return innerDevice.viewport(); }
    void setLogicalSize(double width, double height) override { innerDevice.setLogicalSize(width, height); }
    void beginFrame(uint32_t clearRgb) override
    {
        ++framesBegun;
        innerDevice.beginFrame(clearRgb);
    }
    void setClipRect(const std::optional<platform::Rectangle>& logical) override
    {
        innerDevice.setClipRect(logical);
    }
    void drawTriangles(platform::TextureId texture, const platform::Vertex* vertices, int vertexCount,
        const int* indices, int indexCount) override
    {
        innerDevice.drawTriangles(texture, vertices, vertexCount, indices, indexCount);
    }
    void present() override { platform::startDrawing(innerDevice); }
    platform::Bitmap readPixels() override { return innerDevice.readPixels(); }
    platform::Bitmap readPixelArea(const platform::Rectangle& pixels) override
    {
        return innerDevice.readPixelArea(pixels);
    }
    bool needsFrame() const override { return innerDevice.needsFrame(); }

    int framesBegun = 0;
    /// Set once nothing is drawn any more.
    bool undrawn = false;

private:
    platform::RenderDevice& innerDevice;
};

int fail(const std::string& why)
{
    std::cerr << "snowtrot-render: " << why << '\n';
    return 1;
}

/// What the screen shows over the dance (the player's logo; its controls, faded out), taken once:
/// everything drawn after the dance, alone on the screen's own colour, black and then white, which
/// gives each pixel's colour and alpha. Nothing over the dance changes while it records.
std::optional<platform::Bitmap> overlayOf(snowtrot::ScreenVideoPlayer& player, scene::Renderer& renderer)
{
    auto top = player.getChildByName("fg2");
    scene::Stage* stage = player.stage();
    if (!top || !stage) return std::nullopt;
    // The dance's top layer, what comes before it, and up the tree what comes before each ancestor.
    std::vector<scene::DisplayObject*> hidden;
    for (scene::DisplayObject* object = top.get(); object && object->parent(); object = object->parent()) {
        for (const auto& sibling : object->parent()->children()) {
            const bool self = sibling.get() == object;
            if (sibling->visible() && (!self || object == top.get())) hidden.push_back(sibling.get());
            if (self) break;
        }
    }
    for (auto* object : hidden)
        object->setVisible(false);
    const uint32_t stageColour = stage->color();
    auto drawOver = [&](uint32_t rgb) {
        stage->setColor(rgb);
        return renderer.drawToBitmap();
    };
    const platform::Bitmap overBlack = drawOver(0x000000);
    const platform::Bitmap overWhite = drawOver(0xFFFFFF);
    stage->setColor(stageColour);
    for (auto* object : hidden)
        object->setVisible(true);
    if (overBlack.width() != WIDTH || overBlack.height() != HEIGHT || overWhite.width() != WIDTH
        || overWhite.height() != HEIGHT)
        return std::nullopt;
    std::vector<uint32_t> pixels(overBlack.pixels().size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t black = overBlack.pixels()[i], white = overWhite.pixels()[i];
        // Over white a pixel is lighter by what shows through it.
        int through = 0;
        for (int shift : { 0, 8, 16 })
            through += int(white >> shift & 0xFF) - int(black >> shift & 0xFF);
        const int alpha = std::clamp(255 - (through + 1) / 3, 0, 255);
        if (alpha == 0) continue;
        uint32_t straight = uint32_t(alpha) << 24;
        for (int shift : { 0, 8, 16 })
            straight |= uint32_t(std::min(255, (int(black >> shift & 0xFF) * 255 + alpha / 2) / alpha))
                << shift;
        pixels[i] = straight;
    }
    return platform::Bitmap::fromPixels(WIDTH, HEIGHT, std::move(pixels));
}

/// The player's heads in the planes' form, each made once per render from the picture its texture
/// was made from.
class PlanarHeads {
public:
    /// Makes ready the heads' textures not seen before; false, with the reason, when a head's
    /// texture is not one whose picture is known.
    bool prepare(const snowtrot::ScreenVideoPlayer& player, std::string& why)
    {
        for (int k = 0; k < snowtrot::ScreenVideoPlayer::NUM_PARTS; ++k) {
            const auto& texture = player.parts()[size_t(k)]->texture();
            if (!texture || images.contains(texture)) continue;
            const int slot = snowtrot::AppConstants::casting[size_t(k)];
            const bool isSlot = slot >= 0 && slot < snowtrot::MastersHandler::NUM_SLOTS;
            if (isSlot && texture == snowtrot::MastersHandler::getUserMasterTexture(slot)) {
                const auto master = snowtrot::MastersHandler::getUserMaster(slot);
                if (!master) {
                    why = "the head of slot " + std::to_string(slot) + " has no picture";
                    return false;
                }
                images.emplace(texture, platform::PlanarImage(*master));
            } else if (texture->nativeWidth() == snowtrot::MastersHandler::HEAD_WIDTH
                && texture->nativeHeight() == snowtrot::MastersHandler::HEAD_HEIGHT) {
                // The player's grey placeholder.
                images.emplace(texture,
                    platform::PlanarImage(platform::Bitmap(snowtrot::MastersHandler::HEAD_WIDTH,
                        snowtrot::MastersHandler::HEAD_HEIGHT,
                        0xFF000000u | snowtrot::ScreenVideoPlayer::PLACEHOLDER_COLOR)));
            } else {
                why = "head " + std::to_string(k) + " shows a texture of unknown pixels";
                return false;
            }
        }
        return true;
    }

    /// The heads the player shows now, bottom first, with the transforms it draws them with.
    std::vector<platform::PlacedImage> placed(const snowtrot::ScreenVideoPlayer& player) const
    {
        std::vector<platform::PlacedImage> heads;
        const scene::Sprite& layer = player.actorSprite();
        if (!layer.visible()) return heads;
        for (const auto& child : layer.children()) {
            const auto* image = dynamic_cast<const scene::Image*>(child.get());
            if (!image || !image->visible() || !image->texture()) continue;
            auto found = images.find(image->texture());
            if (found == images.end()) continue;
            const double texelsPerUnit = image->texture()->scale();
            heads.push_back({ &found->second,
                platform::Matrix::scaling(1 / texelsPerUnit, 1 / texelsPerUnit)
                    .concat(image->getTransformationMatrix(nullptr)) });
        }
        return heads;
    }

private:
    // Held, so that a texture let go of cannot be mistaken for a new one made where it was.
    std::map<std::shared_ptr<scene::Texture>, platform::PlanarImage> images;
};

/// Records the pictures composed in the planes: after each of the app's frames, the heads as the
/// player placed them under the picture the stream shows, and what the player shows over it.
template <typename Step>
int recordInPlanes(snowtrot::ScreenVideoPlayer& player, scene::Renderer& renderer,
    OverlappingDevice& overlapping, platform::FfmpegVideoRecorder& recorder, int pictures, const Step& frame,
    std::optional<platform::Bitmap>& poster, int bands)
{
    // Each pixel of the video's picture is one of the screen's, as the planes are composed.
    const platform::Matrix toScreen = player.getTransformationMatrix(nullptr);
    const auto& rect = player.videoRect();
    const platform::Point topLeft = toScreen.transformPoint({ rect.x, rect.y });
    const platform::Point bottomRight = toScreen.transformPoint({ rect.right(), rect.bottom() });
    auto apart = [](double a, double b) { return std::abs(a - b) > 1e-6; };
    if (apart(topLeft.x, 0) || apart(topLeft.y, 0) || apart(bottomRight.x, WIDTH)
        || apart(bottomRight.y, HEIGHT))
        return fail("the player shows the dance from " + std::to_string(topLeft.x) + ", "
            + std::to_string(topLeft.y) + " to " + std::to_string(bottomRight.x) + ", "
            + std::to_string(bottomRight.y) + ", not on the whole screen; render with --draw-with-renderer");
    PlanarHeads heads;
    if (std::string why; !heads.prepare(player, why)) return fail(why);
    const auto overBitmap = overlayOf(player, renderer);
    if (!overBitmap) return fail("what the player shows over the dance could not be drawn");
    const platform::PlanarImage over(*overBitmap);
    overlapping.undrawn = true;
    auto* stream = snowtrot::VideoSteamer::getVideo();
    platform::Yuv420Picture composed(WIDTH, HEIGHT);
    std::vector<uint32_t> layer;
    int composedIndex = -1;
    for (int n = 0; n < pictures; ++n) {
        frame(n == 0 ? 0 : 1.0 / snowtrot::ScreenVideoPlayer::FRAME_RATE);
        // A picture whose number the player has composed already shows as it did.
        if (n == 0 || player.lastIndex() != composedIndex) {
            platform::VideoPlanes planes;
            if (!stream || !stream->shownPlanes(planes))
                return fail("picture " + std::to_string(n)
                    + ": the dance is not stacked 4:2:0 at video levels; render with "
                      "--draw-with-renderer");
            if (planes.width != WIDTH || planes.height < HEIGHT)
                return fail("the dance's pictures are " + std::to_string(planes.width) + " x "
                    + std::to_string(planes.height) + ", not " + std::to_string(WIDTH) + " x "
                    + std::to_string(HEIGHT) + " with their data below");
            // A head that arrived late has a texture of its own: it is made ready when it shows.
            if (std::string why; !heads.prepare(player, why)) return fail(why);
            const auto placed = heads.placed(player);
            platform::composeUnderVideo(planes, placed, composed, layer, bands);
            platform::composeOver(over, composed);
            composedIndex = player.lastIndex();
        }
        if (n == std::min(POSTER_FRAME, pictures - 1)) poster = composed.toBitmap();
        platform::Yuv420Picture picture = recorder.sparePicture();
        picture.luma = composed.luma;
        picture.blue = composed.blue;
        picture.red = composed.red;
        if (auto added = recorder.addPicture(std::move(picture)); !added)
            return fail("picture " + std::to_string(n) + ": " + added.error());
    }
    return 0;
}

int render(const Options& options, const std::string& storage)
{
    // The render steps its own time: each frame waits for the work it needs.
    platform::setFrameClock(platform::FrameClock::Virtual);
    platform::ScriptedRuntime::Config config;
    config.stageWidth = WIDTH;
    config.stageHeight = HEIGHT;
    config.installDirectory = options.install;
    config.storageDirectory = storage;
    platform::ScriptedRuntime runtime(config);
    const bool planar = !options.presentEveryFrame && !options.drawWithRenderer;
    // Composed in the planes, the pictures are never drawn: the app's textures need a device all
    // the same, and the plain software one holds them with the least work.
    auto offscreen = platform::createOffscreenRenderDevice(
        WIDTH, HEIGHT, planar ? platform::OffscreenRenderer::Software : platform::OffscreenRenderer::Gpu);
    if (!offscreen) return fail("no offscreen renderer");
    if (!planar) platform::drawForRecording(*offscreen);
    OverlappingDevice overlapping(*offscreen);
    platform::RenderDevice* device = options.presentEveryFrame ? offscreen.get() : &overlapping;
    platform::ScriptedAudio audio;
    platform::TtfFonts fonts;
    platform::ScriptedServices services(&fonts);
    // The dance's decoding is on the path of every picture: it gets threads of its own, which
    // give the same pictures.
    // Composed in the planes, the app reads only the data strip below the picture from its canvas.
    platform::FfmpegVideo video(platform::FfmpegVideo::Options { .lockstep = true,
        .decoderThreads = options.threads > 0 ? options.threads : DECODER_THREADS,
        .keepPlanes = planar,
        .argbFromRow = HEIGHT });
    platform::Services bundle = services.bundle(&runtime, device, &audio, &fonts);
    bundle.video = &video;
    platform::setServices(bundle);
    snowtrot::CacheManager::setStorageDirectory(storage);

    // Each elf's head goes into the slot of the same number, as if made on the phone. Every elf is
    // cast on its slot; a slot left empty has no head, and the player shows its grey placeholder.
    std::array<int, 5> casting { 0, 1, 2, 3, 4 };
    for (int elf = 0; elf < 5; ++elf) {
        if (options.heads[size_t(elf)].empty()) continue;
        auto bytes = platform::files::readAll(options.heads[size_t(elf)]);
        if (!bytes) return fail("head " + std::to_string(elf) + " unreadable: " + bytes.error());
        auto head = platform::decodePng(*bytes);
        if (!head) return fail("head " + std::to_string(elf) + " is not a PNG: " + head.error());
        if (auto put
            = snowtrot::CacheManager::putInCacheEncodedImage(snowtrot::MastersHandler::fileName(elf), *head);
            !put)
            return fail("head " + std::to_string(elf) + " not cached: " + put.error());
    }

    snowtrot::Snowtrot app;
    constexpr double STEP = 1.0 / 60;
    // Nobody sees the display frames: only the pictures are drawn, each once.
    // The app's own frame, as on a phone: events, the app, the HTTP answers, then the UI queue.
    auto frame = [&](double seconds) {
        platform::runFrame(runtime, &services.http, seconds,
            [&](double frameSeconds, const platform::PointerEvents& pointers) {
                app.advanceFrame(frameSeconds, pointers, options.presentEveryFrame);
            });
    };
    for (int i = 0; i < 60 * 60 && !(app.root() && app.root()->activeScreen()); ++i)
        frame(STEP);
    if (!app.root() || !app.root()->activeScreen()) return fail("the app did not start");

    snowtrot::AppConstants::casting = casting;
    app.root()->activeScreen()->dispatchEventWith(snowtrot::Root::EVENT_OPEN_VIDEO_PLAYER, true);
    std::shared_ptr<snowtrot::ScreenVideoPlayer> player;
    for (int i = 0; i < 60 * 10 && !player; ++i) {
        frame(STEP);
        if (app.root()->activeScreenName() == "VideoPlayerScreen")
            player = std::dynamic_pointer_cast<snowtrot::ScreenVideoPlayer>(app.root()->activeScreen());
    }
    if (!player) return fail("the player did not open");
    // Let the screen's entrance finish, then start the dance from its first picture with the
    // controls out of sight, as a viewer sees it once they have faded.
    for (int i = 0; i < 120; ++i)
        frame(STEP);
    player->hideNav(false);
    player->playAt(0);

    const double clip
        = options.seconds > 0 ? options.seconds : double(snowtrot::VideoSteamer::VIDEO_CLIP_DURATION);
    const int pictures = int(std::lround(clip * snowtrot::ScreenVideoPlayer::FRAME_RATE));
    const std::string videoPath = options.install + "/" + snowtrot::VideoSteamer::videoName;

    platform::VideoRecordingSettings settings;
    settings.path = options.output;
    settings.width = WIDTH;
    settings.height = HEIGHT;
    settings.framesPerSecond = snowtrot::ScreenVideoPlayer::FRAME_RATE;
    settings.audio = platform::RecordingAudio::File;
    // The sound is the same for every make: encoded once with the assets and copied here. An
    // install without it still renders, encoding the dance video's own sound.
    const std::string sound = options.install + "/" + formats::SHARE_SOUND_FILE;
    settings.audioSourceFile = std::filesystem::exists(sound) ? sound : videoPath;
    settings.audioBitRate = formats::SHARE_SOUND_BIT_RATE;
    settings.threads = options.threads;
    settings.quality = options.quality;
    auto recorder = platform::FfmpegVideoRecorder::open(settings);
    if (!recorder) return fail("cannot record: " + recorder.error());

    std::optional<platform::Bitmap> poster;
    if (planar) {
        if (int status = recordInPlanes(*player, *app.renderer(), overlapping, **recorder, pictures, frame,
                poster, options.threads > 0 ? options.threads : COMPOSE_BANDS))
            return status;
    }
    for (int n = 0; !planar && n < pictures; ++n) {
        // The first picture is the one shown at 0; every later one a twelfth of a second on.
        platform::Bitmap picture;
        if (options.presentEveryFrame) {
            frame(n == 0 ? 0 : 1.0 / snowtrot::ScreenVideoPlayer::FRAME_RATE);
            picture = app.renderer()->drawToBitmap();
        } else {
            if (n == 0) {
                frame(0);
                app.renderer()->render();
            }
            // The next picture's work goes on while this one is drawn; it stays on the device
            // until the next is drawn, unless the app drew something else meanwhile.
            const int begun = overlapping.framesBegun;
            if (n + 1 < pictures) frame(1.0 / snowtrot::ScreenVideoPlayer::FRAME_RATE);
            if (overlapping.framesBegun != begun)
                return fail("the app drew during picture " + std::to_string(n + 1) + "'s work");
            picture = offscreen->readPixels();
            if (n + 1 < pictures) app.renderer()->render();
        }
        if (picture.width() != WIDTH || picture.height() != HEIGHT)
            return fail("the screen drew " + std::to_string(picture.width()) + " x "
                + std::to_string(picture.height()));
        if (n == std::min(POSTER_FRAME, pictures - 1)) poster = picture;
        if (auto added = (*recorder)->addPicture(std::move(picture)); !added)
            return fail("picture " + std::to_string(n) + ": " + added.error());
    }
    if (auto finished = (*recorder)->finish(); !finished)
        return fail("cannot finish the video: " + finished.error());
    if (!poster) return fail("no picture rendered");
    auto jpeg = platform::encodeJpeg(*poster, 85);
    if (!jpeg) return fail("poster not encoded: " + jpeg.error());
    if (auto written = platform::files::writeAtomically(options.poster, *jpeg); !written)
        return fail("poster not written: " + written.error());
    std::cout << "rendered " << pictures << " pictures\n";
    return 0;
}

}

namespace {

int run(int argc, char** argv)
{
    int exitCode = 0;
    auto options = parse(argc, argv, exitCode);
    if (!options) return exitCode == 0 ? 0 : 2;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path() / "snowtrot-render-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return fail("cannot make a temporary storage folder");
    int status = render(*options, pattern);
    std::filesystem::remove_all(pattern, error);
    return status;
}

}

int main(int argc, char** argv)
{
    // Runtime failures travel as values; what still throws (out of memory) ends the program plainly.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "snowtrot-render: " << error.what() << "\n";
        return 1;
    }
}
