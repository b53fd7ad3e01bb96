#pragma once
// Japanese answers as machines write them. Machines label Windows code page 932 text
// "Shift_JIS" (or "SJIS", "MS_Kanji", ...) and its EUC form "EUC-JP"; the strict
// converters behind those names refuse the NEC and IBM extension characters (①, ㈱,
// 髙, 﨑, ...), so such labels are read with the Windows supersets instead.

#include <cstddef>
#include <optional>
#include <string>

namespace transport::detail {

enum class JapaneseText { None, Windows31J, EucJpWindows };

/// Which superset a charset label stands for (ASCII case ignored); None for the others.
JapaneseText JapaneseTextOf(const std::string& label);

/// The bytes as UTF-8; nothing when they are not text of that kind.
std::optional<std::string> DecodeJapanese(JapaneseText kind, const char* bytes, std::size_t length);

} // namespace transport::detail
