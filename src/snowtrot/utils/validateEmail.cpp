#include "validateEmail.h"

namespace snowtrot {

namespace {

    bool isLower(char c) { return c >= 'a' && c <= 'z'; }
    bool isLowerOrDigit(char c) { return isLower(c) || (c >= '0' && c <= '9'); }

    // A label of the domain: no dots inside, so the domain splits at every dot.
    bool isLabel(std::string_view label)
    {
        if (label.empty() || !isLowerOrDigit(label[0])) return false;
        for (char c : label.substr(1))
            if (!isLowerOrDigit(c) && c != '-' && c != '_') return false;
        return true;
    }

    bool isLastLabel(std::string_view label)
    {
        if (label.size() < 2 || label.size() > 6) return false;
        for (char c : label)
            if (!isLower(c)) return false;
        return true;
    }

}

bool validateEmail(std::string_view email)
{
    const auto at = email.find('@');
    if (at == std::string_view::npos) return false;
    const auto local = email.substr(0, at);
    if (local.empty() || !isLowerOrDigit(local[0])) return false;
    for (char c : local.substr(1))
        if (!isLowerOrDigit(c) && c != '-' && c != '.' && c != '_') return false;

    std::string_view domain = email.substr(at + 1);
    const auto lastDot = domain.rfind('.');
    if (lastDot == std::string_view::npos) return false;
    if (!isLastLabel(domain.substr(lastDot + 1))) return false;
    // Every piece before the last dot is a label; a second at sign fails here too.
    std::string_view labels = domain.substr(0, lastDot);
    while (true) {
        const auto dot = labels.find('.');
        if (!isLabel(labels.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        labels.remove_prefix(dot + 1);
    }
}

}
