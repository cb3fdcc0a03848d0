#pragma once

#include "Result.h"
#include "Signal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

/// The bytes of one chosen photo. A synchronous source holds them all from the moment it is opened;
/// an asynchronous one sends `complete` (or `failed`) later on the UI thread.
class MediaDataSource {
public:
    virtual ~MediaDataSource() = default;
    /// Whether this source sends `complete`; an asynchronous source that does not cannot be read.
    virtual bool reportsCompletion() const = 0;
    /// Everything read so far: the whole photo once complete.
    virtual std::vector<uint8_t> readAll() = 0;

    Signal<> complete;
    Signal<const std::string&> failed;
};

/// The platform's handle on the chosen photo.
class MediaPromise {
public:
    virtual ~MediaPromise() = default;
    virtual bool isAsync() const = 0;
    /// The photo's file name where the platform knows one; may be empty.
    virtual std::string fileName() const = 0;
    /// Opens the data source; an error when the photo cannot be reached.
    virtual Result<std::shared_ptr<MediaDataSource>> open() = 0;
};

/// The camera-roll browser. `browse` returns at once; exactly one of the three notices follows on
/// the UI thread.
class PhotoLibrary {
public:
    virtual ~PhotoLibrary() = default;
    virtual bool isBrowseSupported() const = 0;
    /// Shows the picker. A browse while another is open is ignored; without support it fails.
    virtual void browse() = 0;

    Signal<std::shared_ptr<MediaPromise>> selected;
    Signal<> cancelled;
    Signal<const std::string&> failed;
};

}
