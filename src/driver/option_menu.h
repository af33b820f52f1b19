#pragma once

#include "patch/patch_set.h"

// Shows the option menu and returns the accepted choice: 'x', or the letter
// of a variant ('a' for variant 0). Other characters are passed over in
// silence; the end of input counts as 'x', which leaves the file alone.
char askOption(const PatchSet& set);
