#include <gtest/gtest.h>
TEST(TierpressControls, Placeholder) {}
