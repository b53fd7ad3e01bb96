#pragma once
// The field-text switches applied to what the machine writes.

#include "Exchange.hpp"
#include "State.hpp"

#include <optional>
#include <string>
#include <vector>

namespace QuillhavenSim {

class Machine;

/// The description of an item as the feed writes it.
std::string RenderDescription(const FieldText& text, const FeedItem& item);

/// Re-encodes an XML answer written in UTF-8 as the switches ask.
void ApplyAnswerText(const FieldText& text, Reply& reply);

/// UTF-8 to Windows-31J; characters it lacks become "?".
std::string ToWindows31J(const std::string& utf8);

/// The control commands of the switches ("text", "descriptions", "trailing"); nothing
/// when the words are another command.
std::optional<std::string> RunFieldTextCommand(Machine& machine, const std::vector<std::string>& words);

} // namespace QuillhavenSim
