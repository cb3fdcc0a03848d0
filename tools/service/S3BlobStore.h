#pragma once

#include "BlobStore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <platform/Result.h>
#include <span>
#include <string>
#include <vector>

namespace service {

/// Where an object store is and how to sign for it. Read from a settings file, never from the
/// command line, and never written to a log or a page.
struct S3Settings {
    /// "http://host:port" or "https://host", where the service talks to the store.
    std::string endpoint;
    /// Where browsers reach the same store (a CDN or a public name); the endpoint when empty.
    std::string publicEndpoint;
    std::string region = "us-east-1";
    std::string accessKey;
    std::string secretKey;
    std::string bucket;
};

/// Reads "key = value" lines (endpoint, public_endpoint, region, access_key, secret_key; '#'
/// starts a comment). Refuses a file that others than its owner may read, and names what is wrong
/// without echoing any value.
platform::Result<S3Settings> readS3Settings(const std::string& path, const std::string& bucket);

/// A blob store in one bucket of an S3-compatible object store, each blob one object named as
/// the blob. Requests are signed (Signature Version 4); every call has its own connection, so one
/// store is safe to share between threads.
class S3BlobStore final : public BlobStore {
public:
    /// Objects larger than this go up as a multipart upload in parts of this size (at least 5 MiB,
    /// as stores require).
    static constexpr size_t DEFAULT_PART_BYTES = size_t(8) << 20;

    /// Checks that the bucket answers, creating it when the store has none of that name.
    static platform::Result<std::unique_ptr<S3BlobStore>> open(
        S3Settings settings, size_t partBytes = DEFAULT_PART_BYTES);
    ~S3BlobStore() override;

    platform::Status put(const std::string& name, const std::vector<uint8_t>& bytes) override;
    platform::Result<std::vector<uint8_t>> read(const std::string& name) override;
    /// The object's size from a HEAD; each read is a ranged GET.
    platform::Result<std::unique_ptr<BlobReader>> open(const std::string& name) override;
    platform::Status remove(const std::string& name) override;
    std::optional<std::string> link(const std::string& name, int seconds) override;
    platform::Result<std::vector<Entry>> list() override;

    /// Hands the object's bytes to `sink` piece by piece as they arrive; a sink answering false
    /// stops the download with an error. `range` ("FIRST-LAST") asks for a stretch only.
    platform::Status stream(const std::string& name,
        const std::function<bool(std::span<const uint8_t>)>& sink, const std::string& range = {});

    /// A query-signed GET link valid for `seconds` from `nowSeconds` (Unix time), on the public
    /// endpoint.
    std::string presign(const std::string& name, int seconds, int64_t nowSeconds) const;

private:
    S3BlobStore(S3Settings settings, size_t partBytes);
    platform::Status putWhole(const std::string& name, std::span<const uint8_t> bytes);
    platform::Status putInParts(const std::string& name, std::span<const uint8_t> bytes);

    S3Settings s3Settings;
    size_t partSize;
};

}
