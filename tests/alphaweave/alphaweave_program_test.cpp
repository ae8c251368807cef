// End-to-end tests of the program alphaweave: written below.
#include <gtest/gtest.h>
