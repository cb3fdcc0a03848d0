#pragma once

#include "Screen.h"

namespace snowtrot {

/// The upload screen of the share flow.
class ScreenUploading : public Screen { };

}
