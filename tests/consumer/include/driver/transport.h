// The consumer's own header of this name: libtarvik's headers must never
// reach it (or any header of the library's insides).
#pragma once

struct ConsumerTransport {
  int channel = 7;
};
