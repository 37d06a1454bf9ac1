// SPDX-License-Identifier: MIT
#include "platform/terminal/answer_filter.h"

namespace platform {

namespace {

// How many bytes of an answer text starts with, up to its whole length.
size_t AnswerPrefix(std::string_view text) {
  size_t matched = 0;
  while (matched < StatusAnswerBytes && matched < text.size() &&
         FitsStatusAnswer(matched, text[matched])) {
    ++matched;
  }
  return matched;
}

}  // namespace

int AnswerFilter::Take(std::string_view bytes, int64_t now_ns, std::string& rest) {
  if (bytes.empty()) {
    // A lone ESC, as from the Escape key, is given on here, by an empty read at least HoldNs
    // later.
    if (!held_.empty() && now_ns - held_since_ns_ >= HoldNs) {
      rest += held_;
      held_.clear();
    }
    return 0;
  }
  // Held bytes go in front, so ESC [ in one read and 0 n in the next match as one answer.
  std::string input = std::move(held_);
  held_.clear();
  input.append(bytes);
  const std::string_view text = input;
  int answers = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t escape = text.find('\x1b', start);
    if (escape == std::string_view::npos) {
      rest.append(text.substr(start));
      break;
    }
    rest.append(text.substr(start, escape - start));
    const std::string_view tail = text.substr(escape);
    const size_t matched = AnswerPrefix(tail);
    if (matched == StatusAnswerBytes) {
      ++answers;
      start = escape + StatusAnswerBytes;
    } else if (matched == tail.size()) {
      // The input ended while it still fitted an answer; the hold time starts anew with each such
      // read.
      held_ = tail;
      held_since_ns_ = now_ns;
      break;
    } else {
      // Only the ESC is given on, and the search resumes right behind it: in ESC ESC [ 0 n the
      // second ESC still starts an answer.
      rest += '\x1b';
      start = escape + 1;
    }
  }
  return answers;
}

}  // namespace platform
