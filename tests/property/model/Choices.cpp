// The sources of a case's decisions: a seeded engine, a fuzzer's bytes, a
// script, and a recorder that writes any of them down as bytes.
#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

std::u16string Choices::Text(std::size_t maxLength) {
  std::u16string text(Below(static_cast<std::uint32_t>(maxLength + 1)), u'\0');
  for (char16_t& c : text) {
    const std::uint32_t code = Below(256);
    c = static_cast<char16_t>(code == 255 ? Below(65536) : code);
  }
  return text;
}

std::size_t Choices::Pick(std::initializer_list<std::uint32_t> weights) {
  std::uint32_t total = 0;
  for (std::uint32_t w : weights) total += w;
  std::uint32_t roll = Below(total);
  std::size_t index = 0;
  for (std::uint32_t w : weights) {
    if (roll < w) return index;
    roll -= w;
    ++index;
  }
  return 0;
}

RandomChoices::RandomChoices(std::uint32_t seed, std::uint32_t index) {
  std::seed_seq sequence{seed, index};
  engine_.seed(sequence);
}

// The engine's output is the same with every standard library; the
// distributions are not, so the reduction is done here.
std::uint32_t RandomChoices::Below(std::uint32_t n) {
  return n <= 1 ? 0 : static_cast<std::uint32_t>(engine_() % n);
}

std::uint32_t ByteChoices::Next(std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::uint32_t byte = position_ < size_ ? data_[position_] : 0;
    ++position_;
    value |= byte << (8 * i);
  }
  return value;
}

std::uint32_t ByteChoices::Below(std::uint32_t n) {
  if (n <= 1) return 0;
  if (n <= 256) return Next(1) % n;
  if (n <= 65536) return Next(2) % n;
  return Next(4) % n;
}

std::u16string ScriptedChoices::Text(std::size_t maxLength) {
  if (next_ >= texts_.size()) return u"";
  return texts_[next_++].substr(0, maxLength);
}

void RecordingChoices::Write(std::uint32_t value, std::uint32_t n) {
  const std::size_t bytes = n <= 1 ? 0 : n <= 256 ? 1 : n <= 65536 ? 2 : 4;
  for (std::size_t i = 0; i < bytes; ++i)
    bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t RecordingChoices::Below(std::uint32_t n) {
  const std::uint32_t value = inner_.Below(n);
  Write(value, n);
  return value;
}

std::u16string RecordingChoices::Text(std::size_t maxLength) {
  const std::u16string text = inner_.Text(maxLength).substr(0, maxLength);
  Write(static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(maxLength + 1));
  for (char16_t c : text) {
    if (c < 255) {
      Write(c, 256);
    } else {
      Write(255, 256);
      Write(c, 65536);
    }
  }
  return text;
}

}  // namespace kestrelvin::model
