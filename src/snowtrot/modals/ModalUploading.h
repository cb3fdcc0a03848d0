#pragma once

#include "Modal.h"

namespace snowtrot {

/// The uploading modal.
class ModalUploading : public AppModal { };

}
