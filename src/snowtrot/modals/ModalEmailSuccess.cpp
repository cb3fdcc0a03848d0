/*
 * Adds one line of addresses to the shared success modal and refills it from
 * AppConstants::latestEmailAddresses on each opening.
 */
#include "ModalEmailSuccess.h"

#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppTracker.h>

namespace snowtrot {

ModalEmailSuccess::ModalEmailSuccess()
    : ShareSuccessModal("email-success", "sublabel-email-success", 50)
{
    recipients = std::make_shared<scene::TextField>(200, 70, "", "Ubuntu", 12, 0x000000);
    recipients->setAutoScale(true);
    // Half of 200 by 70, so the position below is the field's centre.
    recipients->setPivot(100, 35);
    recipients->setPosition(box->x(), box->y() - 5);
    recipients->setTouchable(false);
    recipients->setName("email-success-recipients");
    addChild(recipients);
}

void ModalEmailSuccess::animateIn()
{
    // Starts empty on each opening, as the modal is kept and reused; no addresses give an empty
    // line.
    std::string joined;
    for (const auto& address : AppConstants::latestEmailAddresses)
        joined += (joined.empty() ? "" : ", ") + address;
    recipients->setText(joined);
    ShareSuccessModal::animateIn();
}

const char* ModalEmailSuccess::viewName() const { return AppTracker::PAGE_EMAIL_SHARE_SUCCESS_OVERLAY; }

}
