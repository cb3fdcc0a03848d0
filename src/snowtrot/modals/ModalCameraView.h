#pragma once

#include "Modal.h"

namespace snowtrot {

/// The camera view.
class ModalCameraView : public AppModal { };

}
