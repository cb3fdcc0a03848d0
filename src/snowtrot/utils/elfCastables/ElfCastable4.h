#pragma once

#include "ElfCastable.h"

namespace snowtrot {

/// The fourth elf from the left, head tilted a little to the right.
class ElfCastable4 : public ElfCastable {
public:
    /// Takes its artwork from the app's packaged assets.
    ElfCastable4();
    explicit ElfCastable4(const scene::AssetManager& assets);
};

}
