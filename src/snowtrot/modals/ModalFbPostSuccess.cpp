/*
 * Supplies the tracker page for the Facebook flavour of ShareSuccessModal.
 */
#include "ModalFbPostSuccess.h"

#include <snowtrot/app/AppTracker.h>

namespace snowtrot {

const char* ModalFbPostSuccess::viewName() const { return AppTracker::PAGE_FACEBOOK_SHARE_SUCCESS_OVERLAY; }

}
