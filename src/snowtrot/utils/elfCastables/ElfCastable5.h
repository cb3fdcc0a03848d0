#pragma once

#include "ElfCastable.h"

namespace snowtrot {

/// The elf on the right, head tilted the most.
class ElfCastable5 : public ElfCastable {
public:
    /// Takes its artwork from the app's packaged assets.
    ElfCastable5();
    explicit ElfCastable5(const scene::AssetManager& assets);
};

}
