#pragma once
// Overwriting a plain password once it has served, so that no copy of it stays behind
// in freed memory.

#include <string>

namespace Text {

/// Overwrites the characters, then empties the text.
void Wipe(std::string& text);
void Wipe(std::wstring& text);

}  // namespace Text
