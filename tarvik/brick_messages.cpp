// The mailboxes of a running program, numbered 1 to 10 as programs on the
// brick and the tools number them.
#include <tarvik/brick.h>


#include "commands/brick_messages.h"
#include "protocol/direct_layouts.h"
#include "protocol/status_codes.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0 {

namespace {

constexpr int kBoxes = static_cast<int>(wire::kInboxes);
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kLongestWait = std::chrono::hours(24);

// One MESSAGEREAD: programs leave messages for the PC in the brick's boxes
// 10 to 19, read on behalf of the box below.
int read_once(BrickConnection& link, int box, bool keep, std::string& text) {
  // Box 1 is read from 10 on behalf of 0, box 10 from 19 on behalf of 9; the caller must have
  // checked the range. keep is inverted because the read takes a flag to remove the message.
  return brick_message_read(link, box - 1 + kBoxes, box - 1, !keep, text);
}

// An empty text with result 0 is a message, not a failure; with any other result the text is
// dropped and the code becomes the error.
Result<std::string> text_or_error(int result, std::string text, const BrickConnection& link) {
  if (result == 0) return text;
  return detail::checked_outcome(result, link).error();
}

}  // namespace

Result<void> Brick::send_message(int box, std::string_view text) {
  if (!detail::in_range(box, 1, kBoxes)) return detail::out_of_range("box", 1, kBoxes, "", box);
  if (text.size() > wire::kMaxMessageText)
    return detail::out_of_range("text", 0, static_cast<long long>(wire::kMaxMessageText), "bytes",
                                static_cast<long long>(text.size()));
  TARVIK_BRICK_CALL(state_, call);
  // Boxes are counted from 0 past this point: box 3 goes out as 2.
  return detail::checked_outcome(brick_message_write(call.link(), box - 1, std::string(text)), call.link());
}

Result<std::string> Brick::read_message(int box, bool keep) {
  if (!detail::in_range(box, 1, kBoxes)) return detail::out_of_range("box", 1, kBoxes, "", box);
  TARVIK_BRICK_CALL(state_, call);
  std::string text;
  const int result = read_once(call.link(), box, keep, text);
  return text_or_error(result, std::move(text), call.link());
}

Result<std::string> Brick::wait_message(int box, std::chrono::milliseconds timeout, bool keep) {
  if (!detail::in_range(box, 1, kBoxes)) return detail::out_of_range("box", 1, kBoxes, "", box);
  const long long longest = std::chrono::milliseconds(kLongestWait).count();
  if (!detail::in_range(timeout.count(), 0, longest)) return detail::out_of_range("timeout", 0, longest, "ms", timeout.count());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // With a timeout of 250 ms the box is asked at about 0, 100, 200 and 250 ms; with 0 it is asked
  // once.
  for (;;) {
    {
      TARVIK_BRICK_CALL(state_, call);
      if (call.cancelled()) return detail::cancelled_error();
      std::string text;
      const int result = read_once(call.link(), box, keep, text);
      // Only an empty box is worth asking again: a message or another failure ends the wait at
      // once. The deadline is tested after the read, so the last question comes before the wait is
      // given up, and the mailbox-empty error then tells of the timeout.
      if (result != wire::kMailboxEmpty || std::chrono::steady_clock::now() >= deadline)
        return text_or_error(result, std::move(text), call.link());
    }
    // Between questions the brick is free for other threads.
    if (!state_->stop->sleep_until(std::min(deadline, std::chrono::steady_clock::now() + kPollInterval)))
      return state_->closed() ? detail::closed_error() : detail::cancelled_error();
  }
}

}  // namespace tarvik::inline v0
