/*
 * Supplies the second elf's art; the clip starts 37 units below the head's corner.
 */
#include "ElfCastable2.h"

#include <snowtrot/app/Root.h>

namespace snowtrot {

ElfCastable2::ElfCastable2()
    : ElfCastable2(Root::assets())
{
}

ElfCastable2::ElfCastable2(const scene::AssetManager& assets)
    : ElfCastable(assets, { "elf-2", "elf-hat-2", { 0, 0 }, { 12, 13 }, -0.026, 50 })
{
}

}
