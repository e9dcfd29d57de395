#include "platform/key_decoder.h"

#include <algorithm>
#include <utility>

namespace avto {

namespace {

constexpr char esc = '\x1b';

}  // namespace

KeyDecoder::KeyDecoder(Setup setup) : setup_(std::move(setup)) {}

std::vector<DecodedKey> KeyDecoder::feed(std::string_view bytes, Millis now) {
  std::vector<DecodedKey> keys;
  // Bytes that waited past the delay do not join those that come now.
  flush_if_late(keys, now);
  pending_.append(bytes);
  last_arrival_ = now;
  decode(keys, false);
  return keys;
}

std::vector<DecodedKey> KeyDecoder::expire(Millis now) {
  std::vector<DecodedKey> keys;
  flush_if_late(keys, now);
  return keys;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (!waiting()) return std::nullopt;
  return last_arrival_ + setup_.escape_delay;
}

void KeyDecoder::clear() {
  pending_.clear();
  string_.reset();
}

bool KeyDecoder::waiting() const {
  return !pending_.empty() || string_;
}

void KeyDecoder::flush_if_late(std::vector<DecodedKey>& keys, Millis now) {
  if (waiting() && now - last_arrival_ >= setup_.escape_delay) decode(keys, true);
}

// `final`: no more bytes will join those waiting, so each is taken as the
// longest key it can begin.
void KeyDecoder::decode(std::vector<DecodedKey>& keys, bool final) {
  while (string_ ? skip_string(final) : take_key(keys, final)) {
  }
}

// Takes the key the waiting bytes begin with; false while none is whole.
bool KeyDecoder::take_key(std::vector<DecodedKey>& keys, bool final) {
  if (pending_.empty()) return false;
  const std::optional<KeyMatch> m = match(final);
  if (!m) return false;
  if (m->key) keys.push_back(*m->key);
  pending_.erase(0, m->length);
  if (m->opens != Opens::nothing) string_.emplace(m->opens);
  return true;
}

// Skips what has come of the control string; true once it has ended.
bool KeyDecoder::skip_string(bool final) {
  const auto [taken, ended] = string_->skip(pending_, final);
  pending_.erase(0, taken);
  if (ended) string_.reset();
  return ended;
}

std::optional<KeyMatch> KeyDecoder::match(bool final) const {
  if (pending_.front() == esc) {
    if (!final && may_grow_into_key_string()) return std::nullopt;
    if (std::optional<KeyMatch> own = match_key_string()) return own;
  }
  if (begins_sequence(pending_)) return match_sequence(pending_, final);
  return match_character(pending_, setup_.erase, final);
}

// Whether one of the terminal's own strings may still grow out of the
// waiting bytes.
bool KeyDecoder::may_grow_into_key_string() const {
  return std::ranges::any_of(setup_.key_strings, [this](const KeyString& k) {
    return k.bytes.size() > pending_.size() && k.bytes.starts_with(pending_);
  });
}

// The longest of the terminal's own strings that the waiting bytes begin with.
std::optional<KeyMatch> KeyDecoder::match_key_string() const {
  const KeyString* longest = nullptr;
  for (const KeyString& k : setup_.key_strings) {
    if (!k.bytes.empty() && pending_.starts_with(k.bytes) &&
        (!longest || k.bytes.size() > longest->bytes.size()))
      longest = &k;
  }
  if (!longest) return std::nullopt;
  return KeyMatch{longest->key, longest->bytes.size()};
}

}  // namespace avto
