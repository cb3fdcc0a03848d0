#pragma once

#include "Screen.h"

namespace snowtrot {

/// The Facebook photo picker.
class ScreenFacebook : public Screen { };

}
