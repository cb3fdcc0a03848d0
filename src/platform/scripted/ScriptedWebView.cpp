/*
 * The address is stored before its notice, and completion follows, so listeners of both read the
 * new location.
 */
#include "ScriptedWebView.h"

namespace platform {

void ScriptedWebView::finishLoad(const std::string& address)
{
    changeLocation(address);
    complete.emit();
}

void ScriptedWebView::changeLocation(const std::string& address)
{
    currentLocation = address;
    locationChanged.emit(address);
}

}
