#pragma once

#include <string_view>

namespace snowtrot {

/// The local address check of the e-mail form: a lower-case letter or digit, then lower-case
/// letters, digits, "-", "." and "_"; the at sign; one or more labels of a lower-case letter or
/// digit followed by lower-case letters, digits, "-" and "_", each ended by "."; and 2 to 6
/// lower-case letters. Case-sensitive: callers lower-case the text first.
bool validateEmail(std::string_view email);

}
