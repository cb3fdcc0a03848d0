#pragma once

#include "ElfCastable.h"

namespace snowtrot {

/// The second elf from the left.
class ElfCastable2 : public ElfCastable {
public:
    /// Takes its artwork from the app's packaged assets.
    ElfCastable2();
    explicit ElfCastable2(const scene::AssetManager& assets);
};

}
