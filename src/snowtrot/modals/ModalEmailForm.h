#pragma once

#include "Modal.h"

namespace snowtrot {

/// The e-mail share form.
class ModalEmailForm : public AppModal { };

}
