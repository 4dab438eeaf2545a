#pragma once
// The preference keys of a saved game, named once so that the clears cannot drift apart unseen. Each clear
// keeps its own set and road: the save manager's (and the road out without a save manager) deletes
// `kSavedGameKeys`; the main menu's resets the belt's name memory first (through the published belt, else by
// deleting `kConveyorExistingItemsKey`), then deletes `kSavedGameKeys`. Keys outside a saved game (settings,
// names, consent, tutorial, the checkpoint) belong to their components.
#include <array>

namespace game {

inline constexpr const char* kSaveDataKey = "SaveData";      // the save record (SaveManager)
inline constexpr const char* kTotalMoneyKey = "TotalMoney";  // the money total (TotalMoneyDisplay)
inline constexpr const char* kAdWatchedKey = "AdWatched";    // the continue is used (PenaltyBarManager)
inline constexpr const char* kConveyorExistingItemsKey = "Conveyor_ExistingItems";  // ConveyorBelt::PREFS_KEY

// In the order the clears delete them.
inline constexpr std::array<const char*, 3> kSavedGameKeys = {kSaveDataKey, kTotalMoneyKey, kAdWatchedKey};

}  // namespace game
