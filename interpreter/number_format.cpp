/*
 * A new stream per call starts with the default precision, six.
 */
#include "interpreter/number_format.h"

#include <sstream>

std::string general_notation(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}
