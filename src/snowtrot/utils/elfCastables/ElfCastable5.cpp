/*
 * Supplies the right-hand elf's art; its head turns 0.07 radians, about 4 degrees clockwise.
 */
#include "ElfCastable5.h"

#include <snowtrot/app/Root.h>

namespace snowtrot {

ElfCastable5::ElfCastable5()
    : ElfCastable5(Root::assets())
{
}

ElfCastable5::ElfCastable5(const scene::AssetManager& assets)
    : ElfCastable(assets, { "elf-5", "elf-hat-5", { 40, 0 }, { 51, 11 }, 0.07, 53 })
{
}

}
