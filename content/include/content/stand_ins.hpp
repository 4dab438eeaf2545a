#pragma once
// The local stand-ins for the ad network, the consent service and the game services, configured from
// data/ads.json and data/consent.json (a same-named file in the user data folder overrides their fields).
#include <optional>
#include <string>

#include "engine/world.hpp"
#include "game/ads/consent_text_url_handler.hpp"
#include "services/local_consent.hpp"

namespace content {

// Reads both files (errors name the file and the field and are logged; a bad ad key or unit id leaves the
// ads off, never the scene), sets AdConfig and installs the stand-ins in the world. Headless worlds start
// in the region "unregulated" unless a region is given with SetConsentRegion; windows in the file's.
void InstallStandIns(engine::World& world);
void SetConsentRegion(std::optional<services::ConsentRegion> region);
// The game services' backend chosen on the command line ("embedded" or an http URL); none reads
// game-services.json.
void SetGameServices(std::optional<std::string> backend);
// The consent text's links as configured.
game::ConsentLinks ConsentLinksFromConfig(const engine::World& world);

}  // namespace content
