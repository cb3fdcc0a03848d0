#pragma once

#include "Modal.h"

namespace snowtrot {

/// The e-mail sent modal.
class ModalEmailSuccess : public AppModal { };

}
