#pragma once
// What the money total and the day cycle ask of the penalty bar above them: a negative total to judge (the
// continue or the game over), the count for the lives readout and for a restore, and a new day's reset of
// the once-a-day reduction. The penalty bar manager is the one watch; it publishes itself here too, so neither includes
// it.
#include "engine/world.hpp"

namespace game {

class PenaltyWatch : public engine::Component {
public:
    // The penalty bar manager's `Instance`, seen from below: published with it.
    static inline engine::Ref<PenaltyWatch> Instance;

    virtual void RegisterBankruptcy(float currentMoney) = 0;
    virtual int GetWrongCount() const = 0;
    virtual void SetWrongCount(int newCount) = 0;
    virtual void ResetDailyFlags() = 0;
};

}  // namespace game
