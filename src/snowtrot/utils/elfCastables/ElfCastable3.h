#pragma once

#include "ElfCastable.h"

namespace snowtrot {

/// The elf in the middle, head almost upright.
class ElfCastable3 : public ElfCastable {
public:
    /// Takes its artwork from the app's packaged assets.
    ElfCastable3();
    explicit ElfCastable3(const scene::AssetManager& assets);
};

}
