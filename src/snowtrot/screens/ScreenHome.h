#pragma once

#include "Screen.h"

namespace snowtrot {

/// The home screen of a user without saved heads.
class ScreenHome : public Screen { };

}
