#pragma once

#include "Modal.h"

namespace snowtrot {

/// The saved-heads library, also in its must-delete-first mode.
class ModalUserLibrary : public AppModal { };

}
