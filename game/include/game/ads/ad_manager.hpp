#pragma once
// The game's front to advertising. Minimal for now: no ad is ever ready, and a scene-load request clears
// the saved game and loads its scene at once; the ads subsystem adds the SDK behind it.
#include "engine/world.hpp"

namespace game {

class AdManager : public engine::Component {
public:
    static engine::Ref<AdManager> Instance;

    // Shows an interstitial when one is ready (none is).
    void ShowInterstitialAd();
    // Clears the saved game and loads the scene at `sceneId`, after an interstitial when one is ready.
    void ShowInterstitialAd(int sceneId);
    bool IsRewardedVideoAvailable() const { return false; }
    void ShowRewardedAd();

    // Clears the saved game and loads a scene by build index at the end of the frame; also the road
    // callers take when no manager is published.
    static void ClearSaveAndLoad(engine::World& world, int sceneId);

    void OnCreate() override;
};

}  // namespace game
