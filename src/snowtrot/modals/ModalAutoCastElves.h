#pragma once

#include "Modal.h"

namespace snowtrot {

/// The auto-cast prompt shown when the dance is asked for with an empty elf.
class ModalAutoCastElves : public AppModal { };

}
