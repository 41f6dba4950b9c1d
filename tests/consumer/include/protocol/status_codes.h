// The consumer's own header of this name, which libtarvik must not shadow.
#pragma once

inline constexpr int kConsumerStatus = 42;
