/*
 * Lets the player edit a display name, which is stored locally under one key and sent to the
 * leaderboard by a separate handler. The start shows the stored name, or "Player" when there is
 * none. Storing the name and sending the rename do not call each other.
 */
#include "game/leaderboard/change_name.hpp"

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"

namespace game {

namespace {
constexpr const char* kUsernameKey = "Username";
constexpr const char* kRenamedKey = "isNC";
}  // namespace

void ChangeName::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(inputName, "inputName");
    check.NeedRef(nameOnButton, "nameOnButton");
}

void ChangeName::OnStart() {
    if (!nameOnButton) return;
    // Rich text is off so that tags typed into a name show as plain characters.
    nameOnButton->richText = false;
    nameOnButton->SetText(TheWorld().Preferences().GetString(kUsernameKey, "Player"));
}

void ChangeName::UpdateUserName() {
    std::string typed = inputName ? inputName->Text() : std::string();
    if (nameOnButton) {
        nameOnButton->richText = false;
        nameOnButton->SetText(typed);
    }
    engine::Prefs& prefs = TheWorld().Preferences();
    prefs.SetString(kUsernameKey, typed);
    prefs.Save();
}

void ChangeName::ChangeUserName() {
    std::string typed = inputName ? inputName->Text() : std::string();
    // An empty input sends no rename and leaves the flag alone, but the ad below is still
    // requested.
    if (!typed.empty()) {
        if (LeaderboardManager::Instance)
            LeaderboardManager::Instance->UpdatePlayerName(typed);  // unchanged, blanks included
        else
            engine::Log::Error("ChangeName: no leaderboard manager is published; the rename is not sent");
        engine::Prefs& prefs = TheWorld().Preferences();
        // The flag is written and saved on the first rename only; later ones find 1 here.
        if (prefs.GetInt(kRenamedKey, 0) == 0) {
            prefs.SetInt(kRenamedKey, 1);
            prefs.Save();
        }
    }
    if (AdManager::Instance) AdManager::Instance->ShowInterstitialAd();
}

}  // namespace game
