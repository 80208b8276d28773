// Formatting with numbered placeholders, for message texts whose
// translations put their arguments in another order.
//
// A placeholder is "%" followed by an optional argument number 1-9 and one
// of d (a 32-bit number), s (a UTF-16 text), D or S (the same argument,
// consumed but not printed). Without a number a placeholder takes the
// number of its place among the placeholders (the third placeholder: 3).
// Argument number n is argument n of the call; a placeholder whose number
// has no argument is copied as it is written. "%%" is a "%"; a "%" followed
// by anything else is plain text. After 19 pieces (placeholders and the text
// runs between them) the rest of the format is copied as it is.
#pragma once

#include <windows.h>

#include <cstddef>
#include <type_traits>

// Formats into `out` of `size` characters. A piece that would bring the
// result to `size` characters or beyond is left out (later pieces are still
// tried); the result always ends with a zero. Gives the result's length in
// characters. With `size` 0 nothing is written (`out` may be null) and the
// length of the whole result is given, so that a caller can size a buffer.
// 0 for a null format, or a negative size, or a null `out` with a size.
// `args` holds `argCount` slots: numbers, or text pointers (null prints
// nothing).
int FormatPositionalArgs(LPWSTR out, int size, LPCWSTR format, const ULONG_PTR* args, int argCount);

namespace drvcore::detail {

template <typename T>
ULONG_PTR PositionalSlot(T value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return 0;
  } else if constexpr (std::is_pointer_v<T>) {
    static_assert(std::is_convertible_v<T, LPCWSTR>, "text arguments are UTF-16 (const WCHAR*)");
    return reinterpret_cast<ULONG_PTR>(static_cast<LPCWSTR>(value));
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "arguments are numbers or texts");
    return static_cast<ULONG_PTR>(static_cast<LONG_PTR>(value));
  }
}

}  // namespace drvcore::detail

// FormatPositionalArgs with the arguments of the call, in order.
template <typename... Args>
int FormatPositional(LPWSTR out, int size, LPCWSTR format, Args... args) {
  const ULONG_PTR slots[] = {drvcore::detail::PositionalSlot(args)..., 0};
  return FormatPositionalArgs(out, size, format, slots, static_cast<int>(sizeof...(Args)));
}
