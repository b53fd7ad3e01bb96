/*
 * Zeroes each string's characters with explicit_bzero, which is not optimised away, then clears
 * it.
 */
#include "Utility/Wipe.hpp"

#include <string.h>

namespace Text {

void Wipe(std::string& text)
{
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

void Wipe(std::wstring& text)
{
    ::explicit_bzero(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

}  // namespace Text
