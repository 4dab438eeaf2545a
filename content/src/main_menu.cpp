// The placeholder main menu: the title and a play button that opens the game scene.
#include "content/main_menu.hpp"

#include "content/consent_part.hpp"
#include "game/ads/ad_manager.hpp"
#include "kit.hpp"

namespace content {

namespace {

void BuildMainMenuScene(engine::World& world) {
    MainCamera(world);
    world.Create("AdManager").Add<game::AdManager>();
    AddMusic(world);

    engine::Entity& canvas = ScreenCanvas(world);
    Text(world, "TitleText", canvas, {0.5f, 0.5f}, {0, 200}, {1400, 200}, "Checkout Shift", 120,
         palette::kDeepBlue);
    MakeButton(world, "PlayButton", canvas, {0.5f, 0.5f}, {0, -80}, {420, 130}, Look::Primary, "Play",
               /*fontSize=*/60)
        .AddListener(LoadScene(world, "GameScene"));
    BuildConsentPart(world, canvas);
}

}  // namespace

void RegisterMainMenuScene(engine::World& world) {
    world.AddScene("MainMenuScene", BuildMainMenuScene);
}

}  // namespace content
