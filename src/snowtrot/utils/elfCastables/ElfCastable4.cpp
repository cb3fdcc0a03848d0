/*
 * Supplies the fourth elf's art; the clip starts 39 units below the head's corner.
 */
#include "ElfCastable4.h"

#include <snowtrot/app/Root.h>

namespace snowtrot {

ElfCastable4::ElfCastable4()
    : ElfCastable4(Root::assets())
{
}

ElfCastable4::ElfCastable4(const scene::AssetManager& assets)
    : ElfCastable(assets, { "elf-4", "elf-hat-4", { 0, 0 }, { 14, 13 }, 0.026, 52 })
{
}

}
