#pragma once

#include <type_traits>
#include <variant>

// Questions about the kinds a std::variant can hold.
namespace quillon {

// Whether `T` is one of the alternatives of the variant `V`.
template <typename T, typename V>
struct IsAlternative : std::false_type {};
template <typename T, typename... A>
struct IsAlternative<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};
template <typename T, typename V>
inline constexpr bool is_alternative_v = IsAlternative<T, V>::value;

// A pointer to the alternative a variant of type `V` holds, or std::monostate for none.
template <typename V>
struct AlternativePointerOf;
template <typename... A>
struct AlternativePointerOf<std::variant<A...>> {
    using type = std::variant<std::monostate, A*...>;
};
template <typename V>
using AlternativePointer = typename AlternativePointerOf<V>::type;

}  // namespace quillon
