// The status byte of a reply (byte 2): its named values and a message for
// each. Direct and system commands use values that do not overlap, so one
// table serves both.
#pragma once

#include <cstdint>

namespace wire {

// Direct command status bytes.
inline constexpr uint8_t kSuccess = 0x00;
// Apart from success, the direct values are 0x20, 0x40 and those from 0xBD up, which leaves 0x81
// to 0x93 to the system commands. A value used in both groups would always read as the row that
// comes first in the table.
inline constexpr uint8_t kPendingTransaction = 0x20;
inline constexpr uint8_t kMailboxEmpty = 0x40;
inline constexpr uint8_t kRequestFailed = 0xBD;
inline constexpr uint8_t kUnknownOpcode = 0xBE;
inline constexpr uint8_t kInsanePacket = 0xBF;
inline constexpr uint8_t kOutOfRange = 0xC0;
inline constexpr uint8_t kBusError = 0xDD;
inline constexpr uint8_t kNoFreeMemory = 0xDE;
inline constexpr uint8_t kChannelNotValid = 0xDF;
inline constexpr uint8_t kChannelBusy = 0xE0;
inline constexpr uint8_t kNoActiveProgram = 0xEC;
inline constexpr uint8_t kIllegalSize = 0xED;
inline constexpr uint8_t kIllegalMailbox = 0xEE;
inline constexpr uint8_t kInvalidField = 0xEF;
inline constexpr uint8_t kBadInputOutput = 0xF0;
// Distinct from kNoFreeMemory, whose message is about the communication buffer.
inline constexpr uint8_t kInsufficientMemory = 0xFB;
inline constexpr uint8_t kBadArguments = 0xFF;

// System command status bytes.
inline constexpr uint8_t kNoMoreHandles = 0x81;
// The system values run without a gap from kNoMoreHandles, 0x81, to kIllegalHandle, 0x93.
inline constexpr uint8_t kNoSpace = 0x82;
inline constexpr uint8_t kNoMoreFiles = 0x83;
inline constexpr uint8_t kEndOfFileExpected = 0x84;
// Easily confused with its neighbour: 0x84 reads "end of file expected", 0x85 "end of file".
inline constexpr uint8_t kEndOfFile = 0x85;
inline constexpr uint8_t kNotLinearFile = 0x86;
inline constexpr uint8_t kFileNotFound = 0x87;
inline constexpr uint8_t kHandleAlreadyClosed = 0x88;
inline constexpr uint8_t kNoLinearSpace = 0x89;
inline constexpr uint8_t kUndefinedError = 0x8A;
inline constexpr uint8_t kFileIsBusy = 0x8B;
inline constexpr uint8_t kNoWriteBuffers = 0x8C;
inline constexpr uint8_t kAppendNotPossible = 0x8D;
inline constexpr uint8_t kFileIsFull = 0x8E;
inline constexpr uint8_t kFileExists = 0x8F;
inline constexpr uint8_t kModuleNotFound = 0x90;
inline constexpr uint8_t kOutOfBoundary = 0x91;
inline constexpr uint8_t kIllegalFileName = 0x92;
inline constexpr uint8_t kIllegalHandle = 0x93;

// The messages are string literals, so the pointer stays valid for the whole run and nobody frees
// it.
struct StatusText {
  uint8_t status;
  const char* message;
};

// The order of rows does not matter while each status appears once. A new constant needs a row
// here too: without one it still compiles, but status_message gives only the general text.
inline constexpr StatusText kStatusTexts[] = {
    {kSuccess, "success"},
    {kPendingTransaction, "pending communication transaction in progress"},
    {kMailboxEmpty, "mailbox queue empty"},
    {kRequestFailed, "request failed"},
    {kUnknownOpcode, "unknown command opcode"},
    {kInsanePacket, "insane packet"},
    {kOutOfRange, "data out of range"},
    {kBusError, "communication bus error"},
    {kNoFreeMemory, "no free memory in communication buffer"},
    {kChannelNotValid, "channel not valid"},
    {kChannelBusy, "channel not configured or busy"},
    {kNoActiveProgram, "no active program"},
    {kIllegalSize, "illegal size"},
    {kIllegalMailbox, "illegal mailbox queue id"},
    {kInvalidField, "invalid field of a structure"},
    {kBadInputOutput, "bad input or output specified"},
    {kInsufficientMemory, "insufficient memory"},
    {kBadArguments, "bad arguments"},
    {kNoMoreHandles, "no more handles"},
    {kNoSpace, "no space"},
    {kNoMoreFiles, "no more files"},
    {kEndOfFileExpected, "end of file expected"},
    {kEndOfFile, "end of file"},
    {kNotLinearFile, "not a linear file"},
    {kFileNotFound, "file not found"},
    {kHandleAlreadyClosed, "handle already closed"},
    {kNoLinearSpace, "no linear space"},
    {kUndefinedError, "undefined error"},
    {kFileIsBusy, "file is busy"},
    {kNoWriteBuffers, "no write buffers"},
    {kAppendNotPossible, "append not possible"},
    {kFileIsFull, "file is full"},
    {kFileExists, "file exists"},
    {kModuleNotFound, "module not found"},
    {kOutOfBoundary, "out of boundary"},
    {kIllegalFileName, "illegal file name"},
    {kIllegalHandle, "illegal handle"},
};

// The message of a status byte; a value no brick is known to send reads as
// the brick's error in general.
constexpr const char* status_message(uint8_t status) {
  // A plain scan where the first match wins: 0x87 passes the 18 direct rows and stops at the
  // seventh system row, "file not found".
  for (const StatusText& text : kStatusTexts)
    if (text.status == status) return text.message;
  // The result is therefore never null: 0x80, say, lies between kMailboxEmpty and kNoMoreHandles,
  // has no row and ends here.
  return "the brick reported an error";
}

}  // namespace wire
