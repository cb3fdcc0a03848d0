/*
 * Assembles the web service address from the packaged settings, looking up host and scheme again
 * on each call, so no copy of either is kept here.
 */
#include "QBServices.h"

#include <snowtrot/app/AppSettings.h>
#include <stdexcept>

namespace snowtrot {

QBServices::QBServices()
{
    if (existing) throw std::logic_error("Services is a Singleton");
    existing = this;
}

QBServices::~QBServices()
{
    if (existing == this) existing = nullptr;
}

QBServices& QBServices::getInstance()
{
    // The constructor records the new object in `existing`, which is why the result of `new` can
    // be dropped.
    if (!existing) new QBServices(); // lives as long as the process
    return *existing;
}

std::string QBServices::service() { return AppSettings::get(AppSettings::SERVICE_HOST); }

std::string QBServices::protocol()
{
    auto value = AppSettings::get(AppSettings::SERVICE_PROTOCOL);
    return value.empty() ? DEFAULT_PROTOCOL : value;
}

std::string QBServices::getEndPointUrl(bool forceSSL)
{
    return (forceSSL ? std::string("https") : protocol()) + "://" + service() + END_POINT_PATH;
}

}
