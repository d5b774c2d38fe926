// A callable handed down for the length of one call and never kept: the steps'
// entry actions, the backup's keep-and-remove pairs. std::function would copy
// each lambda, and give each its own manager and invoker, for a call that only
// needs to reach it; this points at it and calls it through one function.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace purgex {

template <typename TSignature>
class TFunctionRef;

template <typename TResult, typename... TArgs>
class TFunctionRef<TResult(TArgs...)> {
public:
    // The callable must outlive the reference: pass it on as an argument, never
    // keep one in a member or a variable beyond the full expression.
    template <typename TCallable,
              std::enable_if_t<!std::is_same_v<std::remove_cvref_t<TCallable>, TFunctionRef> &&
                                   std::is_invocable_r_v<TResult, TCallable&, TArgs...> &&
                                   !std::is_function_v<std::remove_reference_t<TCallable>>,
                               int> = 0>
    TFunctionRef(TCallable&& callable) noexcept
        : Object(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          Call([](void* object, TArgs... args) -> TResult {
              return (*static_cast<std::remove_reference_t<TCallable>*>(object))(std::forward<TArgs>(args)...);
          }) {}

    TResult operator()(TArgs... args) const { return Call(Object, std::forward<TArgs>(args)...); }

private:
    void* Object;
    TResult (*Call)(void*, TArgs...);
};

}  // namespace purgex
