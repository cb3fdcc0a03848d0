#pragma once

#include "Modal.h"

namespace snowtrot {

/// The prompt shown when all ten head slots are taken.
class ModalTooManyElves : public AppModal { };

}
