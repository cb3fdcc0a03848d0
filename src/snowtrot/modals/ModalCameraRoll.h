#pragma once

#include "Modal.h"

namespace snowtrot {

/// The camera-roll picker.
class ModalCameraRoll : public AppModal { };

}
