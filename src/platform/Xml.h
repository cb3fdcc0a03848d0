#pragma once

// XML parsing (the web service's answers) is a platform service: the app includes this header,
// never the library's own, so one place says which library serves.
#include <pugixml.hpp>

namespace platform::xml {

using Document = pugi::xml_document;
using Node = pugi::xml_node;

}
