#pragma once
// The consent objects of the main menu: the game's own consent card with its linked text and accept
// button, and the consent service's flow with its privacy button.
#include "engine/world.hpp"

namespace content {

// Builds "Consent", "ConsentPanel" (inactive: a card at the bottom that leaves the menu's buttons free),
// "ConsentText", "ConsentAcceptButton", "ConsentSdkManager" and "PrivacyButton" (bottom-left corner) on
// the screen canvas.
void BuildConsentPart(engine::World& world, engine::Entity& canvas);

}  // namespace content
