#pragma once

// The curl handles the HTTP client and the mail sender hold, freed with their owners.

#include <curl/curl.h>
#include <memory>
#include <string>

namespace platform::curl {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

/// A header line or a mail address with a line break in it would start a line of its own.
inline bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

} // namespace platform::curl
