// How the console writes decimal numbers.
#pragma once

#include <string>

// Six significant digits in general notation, no trailing zeros and no point
// for whole numbers (1.28, 1.124, 58.8906, 2), whatever another command left
// in std::cout's format flags.
std::string general_notation(double value);
