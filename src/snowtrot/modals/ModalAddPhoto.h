#pragma once

#include "Modal.h"

namespace snowtrot {

/// The add-photo modal: the photo sources and the saved heads.
class ModalAddPhoto : public AppModal { };

}
