/*
 * Collects a sender address and a list of recipients, checks them, sends them with the make the
 * form was opened for and shows the service's verdict. The pictures are children of the form in
 * scene units, while the text fields sit in a native overlay in device pixels, so placing,
 * keyboard shifts and removal are done for both. Opening lays everything out and attaches the
 * fields after a delay; closing detaches them again. An answer can arrive after the form has
 * closed, and is then handled without showing anything.
 */
#include "ModalEmailForm.h"

#include "ModalManager.h"

#include <algorithm>
#include <cctype>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <platform/TextInput.h>
#include <scene/AssetManager.h>
#include <scene/DelayedCall.h>
#include <scene/Renderer.h>
#include <scene/TouchEvent.h>
#include <snowtrot/api/MakeManager.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>
#include <snowtrot/utils/stageText/NativeText.h>
#include <snowtrot/utils/validateEmail.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

namespace {

    constexpr uint32_t TEXT_COLOR = 0x000000;
    // One listener is registered for each of these on every field, and the handler in listenTo
    // branches on the name, so a notice added here needs a branch there.
    constexpr const char* FIELD_NOTICES[]
        = { NativeText::SOFT_KEYBOARD_ACTIVATE, NativeText::SOFT_KEYBOARD_DEACTIVATE, NativeText::FOCUS_IN,
              NativeText::FOCUS_OUT, NativeText::CHANGE, NativeText::KEY_DOWN };

    // The form's centre in scene units: on a screen 320 high boxY gives 320 / 2 - 15 = 145, and
    // the box picture itself lands at 145 + 19 = 164.
    double boxX() { return AppConstants::screenWidth() / 2; }
    double boxY() { return AppConstants::screenHeight() / 2 - 15; }
    // The rows reach from 121 above the form's centre (the title) to 159 below it (the newsletter
    // row), so the box picture sits this much lower to hold them all, its close button still on a
    // 320-unit screen.
    constexpr double BOX_DROP = 19;

    // Sizes are multiplied by the screen scale because native fields measure in device pixels: at
    // scale 2 the font is 40, the border 4 and the corner 24. Fractions are dropped.
    std::shared_ptr<NativeText> makeField(bool last)
    {
        const double s = AppConstants::scaleToScreen;
        auto field = std::make_shared<NativeText>();
        field->setFontFamily("Arial");
        field->setFontSize(std::floor(20 * s));
        field->setColor(TEXT_COLOR);
        field->setBorderColor(0xFFFFFF);
        field->setBorderThickness(unsigned(2 * s));
        field->setBorderCornerSize(unsigned(12 * s));
        field->setBackgroundColor(0xFFFFFF);
        field->setSoftKeyboardType(platform::SoftKeyboardType::Email);
        field->setAutoCorrect(true);
        field->setText("");
        field->setReturnKeyLabel(last ? platform::ReturnKeyLabel::Done : platform::ReturnKeyLabel::Next);
        return field;
    }

    // The top of the current renderer's viewport, or 0 while there is no renderer.
    double drawingAreaOffset()
    {
        auto* renderer = scene::Renderer::current();
        return renderer ? renderer->viewport().y : 0;
    }

}

// The parts are created at 0, 0 and get their places from layout at the end, which touches every
// picture and field and so must run after all of them exist.
ModalEmailForm::ModalEmailForm()
{
    if (auto* runtime = platform::services().runtime) {
        // The platform's name for itself; "Android Linux" on an Android phone.
        std::string platformText = runtime->manufacturer();
        // The cast to unsigned char matters: tolower is undefined for negative char values, which
        // bytes beyond ASCII can be.
        std::transform(platformText.begin(), platformText.end(), platformText.begin(),
            [](unsigned char c) { return char(std::tolower(c)); });
        isAndroid = platformText.find("and") != std::string::npos;
    }

    cover
        = std::make_shared<scene::Quad>(AppConstants::screenWidth(), AppConstants::screenHeight(), 0x000000);
    cover->setAlpha(0);
    cover->setName("email-cover");
    box = centredImage("user-library-box", 0, 0);
    title = centredImage("share-email-title", 0, 0);
    closeBtn = centredImage("close-btn", 0, 0);
    nextBtn = centredImage("next-btn", 0, 0);
    checkboxFrame = centredImage("checkbox-frame", 0, 0);
    checkboxCheck = centredImage("checkbox-check", 0, 0);
    checkboxCaption = centredImage("checkbox-caption", 0, 0);
    labelFrom = centredImage("form-label-from", 0, 0);
    labelTo = centredImage("form-label-to", 0, 0);
    senderError = centredImage("invalid-email-address", 0, 0);
    recipientsError = centredImage("invalid-email-address", 0, 0);
    box->setName("email-box");
    title->setName("email-title");
    closeBtn->setName("email-close");
    nextBtn->setName("email-send");
    checkboxFrame->setName("email-checkbox");
    checkboxCheck->setName("email-checkbox-check");
    checkboxCaption->setName("email-checkbox-caption");
    labelFrom->setName("email-label-from");
    labelTo->setName("email-label-to");
    senderError->setName("email-sender-error");
    recipientsError->setName("email-recipients-error");
    // The check mark lies over its frame, so it must let touches through: onTouch tests the frame
    // alone. The caption does not react, so a tap on it leaves the box unchanged.
    for (auto& still :
        { title, checkboxCheck, checkboxCaption, labelFrom, labelTo, senderError, recipientsError })
        still->setTouchable(false);
    // The cover and then the box go in first, so everything else is drawn above them.
    addChild(cover);
    for (auto& part : { box, title, closeBtn, nextBtn, checkboxFrame, checkboxCheck, checkboxCaption,
             labelFrom, labelTo, senderError, recipientsError })
        addChild(part);
    senderError->setVisible(false);
    recipientsError->setVisible(false);

    sender = makeField(false);
    sender->setName("email-field-sender");
    for (int i = 0; i < NUM_RECIPIENTS; ++i) {
        recipients[size_t(i)] = makeField(i == NUM_RECIPIENTS - 1);
        recipients[size_t(i)]->setName(std::to_string(i));
    }
    layout();
}

ModalEmailForm::~ModalEmailForm()
{
    // The fields may sit in the overlay, which outlives the form.
    sender->removeFromParent();
    for (auto& field : recipients)
        field->removeFromParent();
}

// Also records the fields' base heights, which the keyboard shift starts from and returns to.
// Running it at an opening clears a shift left on the fields by the last one.
void ModalEmailForm::layout()
{
    const double bx = boxX(), by = boxY();
    cover->setPosition(0, 0);
    box->setPosition(bx, by + BOX_DROP);
    title->setPosition(bx, by - 107);
    closeBtn->setPosition(bx + box->width() / 2, box->y() - box->height() / 2 + 5);
    nextBtn->setPosition(bx, by + 105);
    checkboxFrame->setPosition(bx - 178, by + 148);
    checkboxCheck->setPosition(bx - 176, by + 146);
    checkboxCaption->setPosition(bx + 10, by + 150);
    labelFrom->setPosition(bx - 105, by - 88);
    senderError->setPosition(bx + 75, by - 88);
    labelTo->setPosition(bx - 105, by - 41);
    recipientsError->setPosition(bx + 75, by - 41);
    checkboxCheck->setAlpha(checkboxChecked ? 1 : 0);

    // Native fields are placed in device pixels.
    const double s = AppConstants::scaleToScreen;
    senderBaseY = (by - 81) * s;
    sender->setWidth(300 * s);
    sender->setPosition((bx - 150) * s, senderBaseY);
    for (int i = 0; i < NUM_RECIPIENTS; ++i) {
        // With a screen 320 high and scale 2 the sender sits at (145 - 81) * 2 = 128, the first
        // recipient at (145 - 33) * 2 = 224, and each further row 44 pixels lower.
        recipientBaseY[size_t(i)] = (by - 33 + 22 * i) * s;
        recipients[size_t(i)]->setWidth(300 * s);
        recipients[size_t(i)]->setPosition((bx - 150) * s, recipientBaseY[size_t(i)]);
    }
}

// The index convention of the whole form: -1 is the sender, 0 and up are the recipients.
NativeText& ModalEmailForm::fieldAt(int index) { return index < 0 ? *sender : *recipients[size_t(index)]; }

void ModalEmailForm::animateIn()
{
    lastFocused.reset();
    AppModal::animateIn();
    // The make is fixed for this opening, so a later change of the shared one does not alter what
    // is sent. Without a make the form still appears, but its fields are not attached and sending
    // reports a network error.
    openedFor = VOHelper::make;
    isOpen = true;
    if (!openedFor) return;
    layout();
    popIn(nextBtn, 0.8, 0.4, &juggler());
    (void)checkAllFields();
    AppTracker::trackView(AppTracker::PAGE_EMAIL_OVERLAY);
    // A second opening before the delay has passed must not leave two calls queued.
    if (pendingEnable) pendingEnable->cancel();
    // The fields are not children of the form and take no part in its slide, so they join the
    // overlay after this delay.
    pendingEnable = juggler().delayCall(
        sharedFromThis(),
        [this] {
            pendingEnable.reset();
            enableInputs();
        },
        ENABLE_DELAY);
}

void ModalEmailForm::animateOut(double duration)
{
    // Cleared before anything else, so an answer from here on takes the closed path in onAnswer.
    // The pending call must go too, or it could attach the fields to the overlay while the form is
    // leaving.
    isOpen = false;
    if (pendingEnable) {
        pendingEnable->cancel();
        pendingEnable.reset();
    }
    disableInputs();
    // A pop-in still under way would wait on the detached scheduler; the next opening starts it again.
    juggler().removeTweens(nextBtn.get());
    AppModal::animateOut(duration);
}

void ModalEmailForm::enableInputs()
{
    // A repeated call would register every listener twice.
    if (enabled) return;
    enabled = true;
    auto overlay = NativeText::nativeOverlay();
    overlay->addChild(sender);
    for (auto& field : recipients)
        overlay->addChild(field);
    // The form itself may still be raised from a keyboard that was up when it last closed; layout
    // resets the fields but not this.
    setY(0);
    sender->setAlpha(0);
    for (auto& field : recipients)
        field->setAlpha(1);
    for (int index = -1; index < NUM_RECIPIENTS; ++index)
        listenTo(index);
}

void ModalEmailForm::listenTo(int index)
{
    NativeText& field = fieldAt(index);
    // The sender's index -1 becomes slot 0: size_t(-1) + 1 wraps round to 0. Recipient 0 uses slot
    // 1, and so on.
    auto& ids = listeners[size_t(index) + 1].ids;
    for (const char* type : FIELD_NOTICES) {
        const std::string notice = type;
        scene::ListenerId id = field.addEventListener(notice, [this, index, notice](scene::Event& event) {
            if (notice == NativeText::SOFT_KEYBOARD_ACTIVATE)
                onKeyboardShown(index);
            else if (notice == NativeText::SOFT_KEYBOARD_DEACTIVATE)
                onKeyboardHidden();
            else if (notice == NativeText::FOCUS_IN)
                lastFocused = index;
            else if (notice == NativeText::FOCUS_OUT)
                onFocusOut(index);
            else if (notice == NativeText::CHANGE) {
                // On Android a mark stays while the user types, until the field loses focus or the
                // form is sent.
                if (!isAndroid) clearErrors();
            } else if (notice == NativeText::KEY_DOWN)
                onKeyDown(index, static_cast<NativeTextEvent&>(event).keyCode());
        });
        ids.emplace_back(notice, id);
    }
}

// Also runs when the form closes before its fields were attached; the listener lists are then
// empty. Listeners go before the fields are detached, so a notice raised by detaching finds no
// handler here.
void ModalEmailForm::disableInputs()
{
    for (int index = -1; index < NUM_RECIPIENTS; ++index) {
        auto& ids = listeners[size_t(index) + 1].ids;
        for (const auto& [type, id] : ids)
            fieldAt(index).removeEventListener(type, id);
        ids.clear();
    }
    sender->removeFromParent();
    for (auto& field : recipients)
        field->removeFromParent();
    sender->setAlpha(1);
    for (auto& field : recipients)
        field->setAlpha(0);
    enabled = false;
}

// Writes the lower-case text back into the field as well as returning it, which is why send can
// read the fields directly after a check.
std::string ModalEmailForm::lowerCased(NativeText& field)
{
    std::string text = field.text();
    std::string lower = text;
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Rewriting an unchanged text would move the caret for nothing.
    if (lower != text) field.setText(lower);
    return lower;
}

// Marks and unmarks every field and returns true when no error shows. Empty fields count as good,
// so a form with no address at all passes here and is left to the service to judge.
bool ModalEmailForm::checkAllFields()
{
    recipientsError->setVisible(false);
    for (auto& field : recipients) {
        const std::string text = lowerCased(*field);
        if (text.empty() || validateEmail(text)) {
            field->setColor(TEXT_COLOR);
        } else {
            field->setColor(ERROR_COLOR);
            recipientsError->setVisible(true);
        }
    }
    const std::string from = lowerCased(*sender);
    const bool senderBad = !from.empty() && !validateEmail(from);
    senderError->setVisible(senderBad);
    sender->setColor(senderBad ? ERROR_COLOR : TEXT_COLOR);
    return !senderError->visible() && !recipientsError->visible();
}

// The gentle counterpart of checkAllFields: it takes marks away but adds none, so a half-typed
// address does not turn red. The recipients' label stays until all of them are good or empty.
void ModalEmailForm::clearErrors()
{
    bool anyBad = false;
    for (auto& field : recipients) {
        const std::string text = lowerCased(*field);
        if (text.empty() || validateEmail(text))
            field->setColor(TEXT_COLOR);
        else
            anyBad = true;
    }
    if (!anyBad) recipientsError->setVisible(false);
    const std::string from = lowerCased(*sender);
    if (from.empty() || validateEmail(from)) {
        senderError->setVisible(false);
        sender->setColor(TEXT_COLOR);
    }
}

// One pass from the top, pulling each text into an empty field directly above it. With three
// fields, an empty one followed by b and c becomes b, c and empty. A run of two empty fields
// shrinks by one per call.
void ModalEmailForm::closeGaps()
{
    for (int i = 0; i < NUM_RECIPIENTS - 1; ++i) {
        auto& field = *recipients[size_t(i)];
        auto& next = *recipients[size_t(i) + 1];
        if (!field.text().empty()) continue;
        field.setText(next.text());
        next.setText("");
    }
}

// A field left with text gets the full check; one left empty can add no error, so marks are merely
// cleared. Gaps close last, after the texts were judged in their own fields.
void ModalEmailForm::onFocusOut(int index)
{
    if (!fieldAt(index).text().empty())
        (void)checkAllFields();
    else
        clearErrors();
    closeGaps();
}

void ModalEmailForm::onKeyDown(int index, int keyCode)
{
    if (keyCode != platform::KEY_ENTER || isAndroid) return;
    const bool clean = checkAllFields();
    // From the sender, -1 + 1 leads to recipient 0; the last recipient has no next field. Focus
    // stays put while any address is bad.
    if (clean && index < NUM_RECIPIENTS - 1) recipients[size_t(index) + 1]->assignFocus();
}

void ModalEmailForm::onKeyboardShown(int index)
{
    auto* input = platform::services().textInput;
    if (!input) return;
    NativeText& field = fieldAt(index);
    const double s = AppConstants::scaleToScreen;
    const auto keyboard = input->softKeyboardRect();
    int offset = 0;
    // With the fields at their base, scale 2 and no viewport offset, a field whose bottom is at
    // 500 over a keyboard starting at 400 gives an offset of 100. A keyboard top of 0 counts as no
    // keyboard, and the offset stays 0.
    const double bottom = field.y() + field.height();
    if (keyboard.y != 0 && bottom > keyboard.y)
        offset = int(bottom - keyboard.y + (drawingAreaOffset() / s) * AppConstants::scaleAssetsRatio);
    // The field stops at the top edge.
    if (field.y() - offset < 0) offset = int(field.y());
    sender->setY(senderBaseY - offset);
    for (int i = 0; i < NUM_RECIPIENTS; ++i)
        recipients[size_t(i)]->setY(recipientBaseY[size_t(i)] - offset);
    // The fields moved in pixels, the form moves in scene units: 100 pixels at scale 2 are 50
    // units, which keeps pictures and fields aligned.
    setY(-offset / s);
}

void ModalEmailForm::restoreBasePositions()
{
    sender->setY(senderBaseY);
    for (int i = 0; i < NUM_RECIPIENTS; ++i)
        recipients[size_t(i)]->setY(recipientBaseY[size_t(i)]);
    setY(0);
}

void ModalEmailForm::onKeyboardHidden()
{
    restoreBasePositions();
    closeGaps();
}

void ModalEmailForm::onTouch(scene::TouchEvent& touches)
{
    if (touches.getTouch(nextBtn.get(), scene::TouchPhase::Began)) {
        send();
    } else if (touches.getTouch(closeBtn.get(), scene::TouchPhase::Began)) {
        Root::assets().playSound("Back_Arrow");
        AppTracker::trackEvent(AppTracker::CATEGORY_EMAIL, AppTracker::ACTION_CLOSE);
        // Closing leads back to the share modal instead of leaving the screen without one.
        AppEvent back(ModalManager::OPEN_MODAL, ModalManager::MODAL_SHARE_READY);
        dispatchEvent(back);
    } else if (touches.getTouch(checkboxFrame.get(), scene::TouchPhase::Began)) {
        Root::assets().playSound("Add_Elf");
        checkboxChecked = !checkboxChecked;
        checkboxCheck->setAlpha(checkboxChecked ? 1 : 0);
    }
}

void ModalEmailForm::send()
{
    // The callback keeps its own pointer to this make, so the answer is matched to what was sent
    // even if the form has since been opened for another.
    const auto make = openedFor;
    if (!make) {
        reportNetworkError();
        return;
    }
    if (!checkAllFields()) return;
    std::vector<std::string> addresses;
    std::string joined;
    for (auto& field : recipients) {
        if (field->text().empty()) continue;
        addresses.push_back(field->text());
        // Empty fields are skipped and the comma goes before every address but the first, so the
        // list has no stray separators.
        joined += (joined.empty() ? "" : ",") + field->text();
    }
    // Stored before the answer is known, so it holds the last addresses tried, confirmed or not.
    AppConstants::latestEmailAddresses = addresses;
    // The answer may come after the form is destroyed; the token is tested before any member is
    // touched.
    std::weak_ptr<bool> living = alive;
    emailSender.sendEmail(make->externalMakeKey(), checkboxChecked, sender->text(), joined,
        [this, living, make](const std::shared_ptr<pugi::xml_document>& answer) {
            if (living.expired()) return;
            onAnswer(answer, make);
        });
    AppTracker::trackEvent(AppTracker::CATEGORY_EMAIL, AppTracker::ACTION_SEND,
        checkboxChecked ? "true" : "false", int(addresses.size()));
}

void ModalEmailForm::reportNetworkError()
{
    AppEvent failed(Root::EVENT_ERROR_DISPATCH, std::string(NETWORK_ERROR));
    dispatchEvent(failed);
}

void ModalEmailForm::onAnswer(
    const std::shared_ptr<pugi::xml_document>& answer, const std::shared_ptr<VOMake>& make)
{
    if (!isOpen) {
        // The service has queued the mails all the same: their link needs its render. Nothing
        // shows over whatever the user went on to.
        const bool sent = answer
            && std::string(protocol::responseBody(*answer).child("success").text().as_string()) == "true";
        platform::logInfo(sent ? "an e-mail share was confirmed after its form closed"
                               : "an e-mail share answered after its form closed");
        // A make whose render was already requested is not asked for again.
        if (sent && make && !make->renderRequested()) MakeManager::triggerRenderingFarm(make);
        return;
    }
    if (!answer || !protocol::commandResponse(*answer)) {
        reportNetworkError();
        return;
    }
    // A missing element yields an empty node in pugixml and its text reads as empty, so an answer
    // without a success element falls through to the verdict below.
    const auto body = protocol::commandResponse(*answer).child("body");
    if (std::string(body.child("success").text().as_string()) == "true") {
        AppEvent done(ModalManager::OPEN_MODAL, ModalManager::MODAL_EMAIL_SUCCESS);
        dispatchEvent(done);
        return;
    }
    // The service's verdict: its texts take the fields, rejected addresses turn red.
    if (std::string(body.child("owner_email").attribute("valid").as_string()) != "true") {
        // A missing sender element or attribute reads as empty and marks the sender too.
        senderError->setVisible(true);
        sender->setColor(ERROR_COLOR);
    }
    // Pairs the service's elements with the fields in order: two elements fill fields 0 and 1, and
    // the others keep their text. Elements beyond the last field are ignored.
    int k = 0;
    for (auto element : body.children("recipients")) {
        if (k >= NUM_RECIPIENTS) break;
        auto& field = *recipients[size_t(k)];
        field.setText(element.text().as_string());
        if (std::string(element.attribute("valid").as_string()) != "true") {
            field.setColor(ERROR_COLOR);
            recipientsError->setVisible(true);
        }
        ++k;
    }
    // Refused with nothing marked (a valid sender and no recipient): the recipients are wanting.
    if (k == 0 && !senderError->visible()) {
        recipients[0]->setColor(ERROR_COLOR);
        recipientsError->setVisible(true);
    }
}

}
