#pragma once
// An uncollected cash pile: collects customers' payments and is banked by a tap.
#include <cstdint>

#include "engine/audio.hpp"
#include "engine/pointer.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class Money : public engine::Component, public engine::TapHandler {
public:
    engine::ClipRef collectSound;
    int32_t amount = 0;
    engine::Ref<engine::Label> amountText;

    int32_t Amount() const { return amount; }
    void AddToAmount(int32_t addition);
    void SetAmount(int32_t newAmount);

    void OnStart() override;
    void OnTap(const engine::PointerEvent& event) override;

private:
    void UpdateText();
    void PlayCollectSound();
};

}  // namespace game
