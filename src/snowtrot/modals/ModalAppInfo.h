#pragma once

#include "Modal.h"

namespace snowtrot {

/// The info modal with links to the maker's pages.
class ModalAppInfo : public AppModal { };

}
