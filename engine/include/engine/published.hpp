#pragma once
// A component published as its type's one instance (the static `Instance` others reach it through), with the
// policy its type keeps when another one is created while one is published:
//   NewcomerDestroyed  the published one stays; the newcomer destroys its own object;
//   FirstWins          the published one stays; the newcomer lives on unpublished;
//   LatestWins         the newcomer replaces the published one.
// The place is a `Ref`, so a published component from an unloaded scene counts as absent and a newcomer then
// takes the place whatever the policy.
#include "engine/world.hpp"

namespace engine {

enum class InstancePolicy { NewcomerDestroyed, FirstWins, LatestWins };

// Whether a newcomer takes the place, given whether another live instance holds it.
constexpr bool TakesThePlace(InstancePolicy policy, bool heldByAnother) {
    return policy == InstancePolicy::LatestWins || !heldByAnother;
}

template <class T, InstancePolicy Policy>
class Published : public Ref<T> {
public:
    static constexpr InstancePolicy kPolicy = Policy;

    // Publishes `newcomer` by the policy; false when it was not published (a NewcomerDestroyed newcomer has
    // then asked for its object's destruction).
    bool Publish(T& newcomer) {
        const T* held = this->Get();
        if (!TakesThePlace(Policy, held && held != &newcomer)) {
            if constexpr (Policy == InstancePolicy::NewcomerDestroyed)
                newcomer.TheWorld().Destroy(&newcomer.Owner());
            return false;
        }
        static_cast<Ref<T>&>(*this) = Ref<T>(&newcomer);
        return true;
    }
};

}  // namespace engine
