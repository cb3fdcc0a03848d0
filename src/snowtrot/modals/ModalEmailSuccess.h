#pragma once

#include "ShareSuccessModal.h"

#include <scene/TextField.h>

namespace snowtrot {

/// Confirms an e-mail share, lists its recipients and asks for the make's render.
class ModalEmailSuccess : public ShareSuccessModal {
public:
    ModalEmailSuccess();

    void animateIn() override;

    /// The recipients of the last send, joined by ", "; the text shrinks to fit.
    std::shared_ptr<scene::TextField> recipients;

protected:
    const char* viewName() const override;
};

}
