#pragma once

#include "Modal.h"

namespace snowtrot {

/// The share-ready modal: Facebook or e-mail.
class ModalShareReady : public AppModal { };

}
