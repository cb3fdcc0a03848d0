#pragma once

#include "Modal.h"

namespace snowtrot {

/// The make-more carousel.
class ModalMakeMoreCarousel : public AppModal { };

}
