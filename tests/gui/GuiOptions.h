#pragma once

namespace gui_test
{
// Set by the test binary's --update-goldens flag.
extern bool updateGoldens;
} // namespace gui_test
