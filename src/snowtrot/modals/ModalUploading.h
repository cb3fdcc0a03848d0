#pragma once

#include "Modal.h"

#include <memory>
#include <scene/Image.h>

namespace snowtrot {

/// A still version of the upload screen in a box; it has no controls. No flow of the app opens it.
class ModalUploading : public AppModal {
public:
    ModalUploading();

    std::shared_ptr<scene::Image> box, title, caption;
};

}
