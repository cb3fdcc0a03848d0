#pragma once

#include "Modal.h"

namespace snowtrot {

/// The Facebook post success modal.
class ModalFbPostSuccess : public AppModal { };

}
