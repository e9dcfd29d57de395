#include "system/wording.h"

#include "system/cp866.h"
#include "system/language.h"

namespace avto {

std::string Wording::screen() const {
  if (!phrase_) return data_;
  std::vector<std::string> data;
  data.reserve(parts_.size());
  for (const Wording& part : parts_) data.push_back(part.screen());
  return filled(phrase_->screen, data);
}

std::string Wording::told() const {
  if (!phrase_) return cp866_to_utf8(data_);
  std::vector<std::string> data;
  data.reserve(parts_.size());
  for (const Wording& part : parts_) data.push_back(part.told());
  return filled(phrase_->english ? translated(phrase_->english) : cp866_to_utf8(phrase_->screen),
                data);
}

Wording explained(Wording message, Wording explanation) {
  // TRANSLATORS: a reason, then the words of libpq or of the server, which
  // stay in their own language: quoted where it is not the translation's.
  static constexpr Phrase colon{"%s: %s", gettext_noop("%s: %s")};
  return Wording(colon, {std::move(message), std::move(explanation)});
}

}  // namespace avto
