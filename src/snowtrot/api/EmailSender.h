#pragma once

#include "core/EndPointSender.h"

#include <functional>
#include <memory>
#include <platform/Xml.h>
#include <string>

namespace snowtrot {

/// Asks the service to e-mail the make's link ("make" / "share").
class EmailSender : public EndPointSender {
public:
    /// Gets the parsed answer, or none after a transport failure or an answer that is not XML.
    using Callback = std::function<void(std::shared_ptr<pugi::xml_document>)>;

    EmailSender();

    /// Sends the command; the latest send's callback is the one called, once per answer.
    void sendEmail(const std::string& externalMakeKey, bool subscribe, const std::string& sender,
        const std::string& recipients, Callback callback);

private:
    Callback answerHandler;
};

}
