#include "game/ads/ad_manager.hpp"

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/saving/save_manager.hpp"

namespace game {

engine::Ref<AdManager> AdManager::Instance;

void AdManager::OnCreate() {
    if (Instance && Instance.Get() != this) {
        TheWorld().Destroy(&Owner());
        return;
    }
    Instance = this;
    if (!Owner().Parent()) Owner().KeepAcrossLoads();
}

void AdManager::ShowInterstitialAd() {
    // No ad network yet: nothing is ever ready to show.
}

void AdManager::ShowInterstitialAd(int sceneId) {
    ClearSaveAndLoad(TheWorld(), sceneId);
}

void AdManager::ShowRewardedAd() {
    // No ad network yet: nothing is ever ready to show.
}

void AdManager::ClearSaveAndLoad(engine::World& world, int sceneId) {
    if (SaveManager::Instance) {
        SaveManager::Instance->ClearSave();
    } else {
        auto& prefs = world.Preferences();
        prefs.Delete(SaveManager::kSaveKey);
        prefs.Delete("TotalMoney");
        prefs.Delete("AdWatched");
        prefs.Save();
        engine::Log::Info("Save data cleared.");
    }
    world.LoadScene(sceneId);
}

}  // namespace game
