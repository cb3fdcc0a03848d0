#pragma once

#include "ElfCastable.h"

namespace snowtrot {

/// The first elf from the left, head tilted a little to the left.
class ElfCastable1 : public ElfCastable {
public:
    /// Takes its artwork from the app's packaged assets.
    ElfCastable1();
    explicit ElfCastable1(const scene::AssetManager& assets);
};

}
