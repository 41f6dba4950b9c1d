// The shape of one command handler of the simulated brick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct SimBrick;

// data and n: the command bytes after the opcode. fields: the reply fields
// after the status byte (the dispatcher pads them to the opcode's full reply
// length). Returns the status byte of the reply.
using Handler = uint8_t (*)(SimBrick& brick, const uint8_t* data, std::size_t n,
                            std::vector<uint8_t>& fields);

}  // namespace sim
