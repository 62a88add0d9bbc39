#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

// Actions: what a key binding, a menu item or a command names. Each is a C++ type with a
// registered name ("quillon::Quit"); a unit action (no data) can be built from its name,
// one that carries data cannot.
namespace quillon::uikit {

class AnyAction;

// AnyAction itself is ruled out first: asking whether it is copyable would ask its
// constructor from actions whether AnyAction is one, again.
template <typename A>
concept ActionType = !std::same_as<A, AnyAction> && std::copyable<A> && requires {
    { A::action_name } -> std::convertible_to<std::string_view>;
};

// Any action, by value.
class AnyAction {
public:
    template <ActionType A>
    AnyAction(A action)
        : name_(A::action_name),
          type_(typeid(A)),
          value_(std::make_shared<const A>(std::move(action))),
          equal_(&equal<A>) {}

    std::string_view name() const { return name_; }
    std::type_index type() const { return type_; }
    template <ActionType A>
    const A* get() const {
        return type_ == typeid(A) ? static_cast<const A*>(value_.get()) : nullptr;
    }
    template <ActionType A>
    bool is() const {
        return type_ == typeid(A);
    }
    // Same type and, where the type compares, the same data.
    friend bool operator==(const AnyAction& a, const AnyAction& b) {
        return a.type_ == b.type_ && a.equal_(a.value_.get(), b.value_.get());
    }

private:
    template <typename A>
    static bool equal(const void* a, const void* b) {
        if constexpr (std::equality_comparable<A>)
            return *static_cast<const A*>(a) == *static_cast<const A*>(b);
        else
            return std::is_empty_v<A>;
    }

    std::string_view name_;
    std::type_index type_;
    std::shared_ptr<const void> value_;
    bool (*equal_)(const void*, const void*);
};

// The actions known by name.
class ActionRegistry {
public:
    template <ActionType A>
    void add() {
        std::function<AnyAction()> build;
        if constexpr (std::is_empty_v<A> && std::default_initializable<A>) build = [] { return AnyAction(A{}); };
        names_.insert_or_assign(std::string(A::action_name), std::move(build));
    }
    bool contains(std::string_view name) const { return names_.find(name) != names_.end(); }
    // A unit action from its name; an action with data, or an unknown name, is an error
    // with the text to show.
    std::expected<AnyAction, std::string> build(std::string_view name) const;

private:
    std::map<std::string, std::function<AnyAction()>, std::less<>> names_;
};

}  // namespace quillon::uikit
