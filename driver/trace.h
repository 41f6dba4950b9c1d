// TARVIK_TRACE=1: every telegram sent and received goes to standard error as
// one hex line with its direction and time. Otherwise the driver prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brickdrv {

bool trace_enabled();
void trace_telegram(bool sent, const uint8_t* telegram, std::size_t length);
void trace_note(const char* text);  // one free-form line, only when tracing

}  // namespace brickdrv
