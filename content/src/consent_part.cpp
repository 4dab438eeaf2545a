/*
 * Builds the consent card and the privacy button, then wires them to the game's consent
 * components. The card's text carries tagged links that ConsentTextUrlHandler serves with the
 * configured addresses, and its one button calls AcceptConsent. The card is handed to Consent
 * hidden, while the privacy button goes to ConsentSdkManager.
 */
#include "content/consent_part.hpp"

#include "content/stand_ins.hpp"
#include "game/ads/consent.hpp"
#include "game/ads/consent_sdk_manager.hpp"
#include "game/ads/consent_text_url_handler.hpp"
#include "kit.hpp"

namespace content {

namespace {

// The link ids "privacy", "terms" and "home" are keys for the link handler, so change them only
// together with it.
constexpr const char* kConsentText =
    "We show ads to keep the game free. Read our <link=\"privacy\"><color=#2a9d8f>Privacy "
    "Policy</color></link> "
    "and <link=\"terms\"><color=#2a9d8f>Terms and Conditions</color></link>, or visit "
    "<link=\"home\"><color=#2a9d8f>our site</color></link>.";

}  // namespace

void BuildConsentPart(engine::World& world, engine::Entity& canvas) {
    auto& consent = world.Create("Consent").Add<game::Consent>();

    // A card in the bottom-right corner, clear of the menu's centre column, so its buttons stay pressable.
    engine::Entity& panel =
        Panel(world, "ConsentPanel", canvas, {1, 0}, {-350, 270}, {620, 420}, "panel", palette::kWhite);
    // The text spans 20 to 250 below the card's top, leaving 35 above the button, whose top is 135
    // from the bottom of the 420-high card.
    engine::Label& text =
        Text(world, "ConsentText", panel, {0.5f, 1}, {0, -135}, {560, 230}, kConsentText, 34,
             palette::kDeepBlue, engine::HorizontalAlign::Left, engine::VerticalAlign::Middle,
             /*bold=*/false);
    text.raycastTarget = true;
    auto& links = text.Owner().Add<game::ConsentTextUrlHandler>(ConsentLinksFromConfig(world));
    links.consentText = &text;
    MakeButton(world, "ConsentAcceptButton", panel, {0.5f, 0}, {0, 85}, {300, 100}, Look::Primary, "Accept")
        .AddListener(Call(&consent, &game::Consent::AcceptConsent));
    panel.SetActive(false);
    consent.consentPanel = &panel;

    auto& flow = world.Create("ConsentSdkManager").Add<game::ConsentSdkManager>();
    flow.privacyButton = &MakeButton(world, "PrivacyButton", canvas, {0, 0}, {150, 60}, {260, 80},
                                     Look::Secondary, "Privacy", /*fontSize=*/34);
}

}  // namespace content
