/*
 * Supplies the middle elf's art; its turn of -0.006 radians is about a third of a degree.
 */
#include "ElfCastable3.h"

#include <snowtrot/app/Root.h>

namespace snowtrot {

ElfCastable3::ElfCastable3()
    : ElfCastable3(Root::assets())
{
}

ElfCastable3::ElfCastable3(const scene::AssetManager& assets)
    : ElfCastable(assets, { "elf-3", "elf-hat-3", { 52.5, 0 }, { 64, 14 }, -0.006, 50 })
{
}

}
