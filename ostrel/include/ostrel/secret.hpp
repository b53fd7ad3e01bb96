#pragma once
// Plain secrets (a password as deciphered, as sent) are overwritten once used, so that
// freed memory, a core file or a swapped page does not keep them.

#include <string.h>

#include <cstddef>
#include <string>

namespace ostrel {

/// Overwrites `size` bytes; the compiler may not leave it out.
inline void wipe(void* data, std::size_t size)
{
    if (data && size) ::explicit_bzero(data, size);
}

/// Overwrites the text and empties it.
template <class Char>
void wipe(std::basic_string<Char>& text)
{
    wipe(text.data(), text.size() * sizeof(Char));
    text.clear();
}

/// A plain secret that is wiped when it goes. Not copyable, so that no copy outlives
/// it unseen; made only as a value (returned as a temporary, the text moved in).
template <class Char>
class basic_secret {
public:
    using string_type = std::basic_string<Char>;

    basic_secret() = default;
    /// Takes the text over and wipes what is left of it in `text` (a short text lives
    /// inside the string object, so moving would leave it there).
    explicit basic_secret(string_type&& text)
    {
        text_.reserve(text.size());
        text_.assign(text);
        wipe(text);
    }
    basic_secret(const basic_secret&) = delete;
    basic_secret& operator=(const basic_secret&) = delete;
    ~basic_secret() { wipe(text_); }

    const string_type& str() const { return text_; }
    const Char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }

private:
    string_type text_;
};

using secret = basic_secret<char>;
using wsecret = basic_secret<wchar_t>;

}  // namespace ostrel
