#pragma once

#include "Modal.h"

namespace snowtrot {

/// The network-error modal.
class ModalNetworkError : public AppModal { };

}
