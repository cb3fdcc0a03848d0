#pragma once

#include "Modal.h"

#include <array>
#include <memory>
#include <optional>
#include <platform/Xml.h>
#include <scene/Image.h>
#include <scene/Quad.h>
#include <snowtrot/api/EmailSender.h>
#include <snowtrot/vo/VOMake.h>
#include <string>
#include <vector>

namespace scene {
class DelayedCall;
}

namespace snowtrot {

class NativeText;

/// The e-mail share form: a sender and up to five recipients typed into native text fields, the
/// newsletter checkbox, and the send that asks the service to mail the make's link. Addresses are
/// checked here and by the service; rejected ones turn red with their group's error label. Texts
/// and the checkbox survive closing and reopening. Addresses never reach the log or analytics.
class ModalEmailForm : public AppModal {
public:
    static constexpr int NUM_RECIPIENTS = 5;
    static constexpr double ENABLE_DELAY = 0.5;
    static constexpr uint32_t ERROR_COLOR = 0xFF0000;
    static constexpr const char* NETWORK_ERROR = "NETWORK ERROR";

    ModalEmailForm();
    ~ModalEmailForm() override;

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    /// Marks every field by the local check; true when the form is free of errors.
    bool checkAllFields();
    /// Un-marks the fields and labels whose texts now pass; never marks anything.
    void clearErrors();
    /// One pass over recipients 0 to 3: an empty field takes the next one's text.
    void closeGaps();
    void send();

    NativeText& senderField() { return *sender; }
    NativeText& recipientField(int index) { return *recipients[size_t(index)]; }
    /// Whether the inputs are in the native overlay.
    bool inputsEnabled() const { return enabled; }
    bool isChecked() const { return checkboxChecked; }

    std::shared_ptr<scene::Quad> cover;
    std::shared_ptr<scene::Image> box, title, closeBtn, nextBtn;
    std::shared_ptr<scene::Image> checkboxFrame, checkboxCheck, checkboxCaption;
    std::shared_ptr<scene::Image> labelFrom, labelTo, senderError, recipientsError;

private:
    struct FieldListeners {
        std::vector<std::pair<std::string, scene::ListenerId>> ids;
    };

    void onTouch(scene::TouchEvent& touches) override;
    void layout();
    void enableInputs();
    void disableInputs();
    void listenTo(int index);
    /// The field at an index: -1 the sender, 0-4 the recipients.
    NativeText& fieldAt(int index);
    void onFocusOut(int index);
    void onKeyDown(int index, int keyCode);
    void onKeyboardShown(int index);
    void onKeyboardHidden();
    void restoreBasePositions();
    void onAnswer(const std::shared_ptr<pugi::xml_document>& answer, const std::shared_ptr<VOMake>& make);
    void reportNetworkError();
    /// Lower-cases a field's text in place and returns it.
    static std::string lowerCased(NativeText& field);

    std::shared_ptr<NativeText> sender;
    std::array<std::shared_ptr<NativeText>, NUM_RECIPIENTS> recipients;
    std::array<FieldListeners, NUM_RECIPIENTS + 1> listeners;
    double senderBaseY = 0;
    std::array<double, NUM_RECIPIENTS> recipientBaseY {};
    bool checkboxChecked = true;
    /// -1 the sender, 0-4 a recipient, none when the form opens.
    std::optional<int> lastFocused;
    bool isAndroid = false;
    bool enabled = false;
    std::shared_ptr<scene::DelayedCall> pendingEnable;
    EmailSender emailSender;
    /// The make this opening shares, and whether the form is open now.
    std::shared_ptr<VOMake> openedFor;
    bool isOpen = false;
    /// Ends the answer handler of a send when the form goes.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}
