/*
 * Runs validateEmail over a table of addresses, each with the verdict it must give, and names the
 * address in the trace when one differs.
 */
#include <gtest/gtest.h>
#include <snowtrot/utils/validateEmail.h>

using snowtrot::validateEmail;

// Dots, hyphens and underscores are accepted between other characters on both sides of the @, as
// in "a.b-c_d" and "do_main", but not at the start of the address, and two dots in a row are
// refused. A plus sign is refused even in the middle. Spaces are not trimmed, so one at either end
// makes the address invalid.
TEST(ValidateEmailTest, AcceptsOnlyTheFormsOfTheRule)
{
    struct Case {
        const char* address;
        bool valid;
    } cases[] = {
        { "elf@northpole.com", true },
        { "a.b-c_d@mail.snow-land.co", true },
        { "9@x.io", true },
        { "santa@sub.do_main.museum", true }, // six letters last
        { "santa@pole.ca", true }, // two letters last
        { "elf+tag@northpole.com", false },
        { "elf@northpole.holiday", false }, // seven letters last
        { "elf@northpole.c", false }, // one letter last
        { ".elf@northpole.com", false },
        { "-elf@northpole.com", false },
        { "_elf@northpole.com", false },
        { "elf@north..pole.com", false },
        { "elf@.northpole.com", false },
        { "elf@-north.com", false },
        { "elf@northpole", false },
        { "elf@northpole.com2", false },
        { "elf@northpole.com.", false },
        { "Elf@northpole.com", false }, // the check is case-sensitive; callers lower-case first
        { "elf@NorthPole.com", false },
        { "elf@@northpole.com", false },
        { "elf@north@pole.com", false },
        { "elfnorthpole.com", false },
        { "@northpole.com", false },
        { "elf @northpole.com", false },
        { " elf@northpole.com", false },
        { "elf@northpole.com ", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(validateEmail(c.address), c.valid);
    }
}
