/*
 * Supplies the first elf's art; its head turns -0.064 radians, about 3.7 degrees anticlockwise.
 */
#include "ElfCastable1.h"

#include <snowtrot/app/Root.h>

namespace snowtrot {

ElfCastable1::ElfCastable1()
    : ElfCastable1(Root::assets())
{
}

ElfCastable1::ElfCastable1(const scene::AssetManager& assets)
    : ElfCastable(assets, { "elf-1", "elf-hat-1", { 42.5, 0 }, { 48, 17 }, -0.064, 50 })
{
}

}
