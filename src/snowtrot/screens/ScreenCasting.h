#pragma once

#include "Screen.h"

namespace snowtrot {

/// The casting screen: saved heads on the five elves.
class ScreenCasting : public Screen { };

}
