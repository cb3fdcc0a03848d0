/*
 * Keeps one process-wide copy of the service pointers: setServices overwrites it, and services
 * returns it by reference.
 */
#include "Services.h"

#include <cassert>

namespace platform {

namespace {

    Services current;
    bool isSet = false;

}

void setServices(const Services& services)
{
    current = services;
    isSet = true;
}

const Services& services()
{
    assert(isSet && "platform::setServices must be called at start-up before any service is used");
    return current;
}

}
