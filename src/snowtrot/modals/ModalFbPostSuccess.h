#pragma once

#include "ShareSuccessModal.h"

namespace snowtrot {

/// Confirms a Facebook post and asks for the make's render.
class ModalFbPostSuccess : public ShareSuccessModal {
public:
    ModalFbPostSuccess()
        : ShareSuccessModal("fb-success", "facebook-success-message", 20)
    {
    }

protected:
    const char* viewName() const override;
};

}
