// A reference to a callable for the length of one call: what a function that only calls its
// argument takes instead of std::function, which copies a lambda with more than a couple of
// captures to the heap on every call.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tidebell {

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
  public:
    // Refers to `f`, which must outlive every call through this reference: bind it to a
    // parameter, never keep it.
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F&& f)
    noexcept {  // NOLINT(google-explicit-constructor): takes lambdas as they are
        using Target = std::remove_reference_t<F>;
        if constexpr (std::is_function_v<Target>) {
            target_.function = reinterpret_cast<void (*)()>(&f);
            call_ = [](Storage t, Args... args) -> R {
                return std::invoke(reinterpret_cast<Target*>(t.function),
                                   std::forward<Args>(args)...);
            };
        } else {
            target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
            call_ = [](Storage t, Args... args) -> R {
                return std::invoke(*static_cast<Target*>(t.object), std::forward<Args>(args)...);
            };
        }
    }

    R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

  private:
    union Storage {
        void* object;
        void (*function)();
    };
    Storage target_{};
    R (*call_)(Storage, Args...) = nullptr;
};

}  // namespace tidebell
