// The settings panel: three toggles, the close button and the optional language row.
#include "settings_part.hpp"

#include <string>

#include "game/front/fps_counter.hpp"
#include "game/front/locale_button_ui.hpp"
#include "game/front/locale_selector.hpp"
#include "game/front/settings_manager.hpp"
#include "kit.hpp"

namespace content {

namespace {

using engine::Vec2;
using namespace palette;

// Row positions derive from kRowGap: with the first row at -200 from the box's top edge, the three
// toggles land at -200, -320 and -440. Changing the gap also moves the language row, while the two
// box heights in BuildSettingsPanel are plain numbers and must be adjusted by hand.
constexpr float kBoxWidth = 760;
constexpr float kRowGap = 120;
constexpr float kToggleSize = 96;

// What ToggleRow hands back so the caller can wire one row into the manager. The pointers are
// borrowed: the struct deletes nothing.
struct Toggle {
    engine::Button* button;
    engine::Image* on;
    engine::Image* off;
};

// A row with a caption on the left and a round toggle on the right showing its on or off icon.
Toggle ToggleRow(engine::World& world, engine::Entity& box, const std::string& name,
                 const std::string& caption, const std::string& icon, float y) {
    Text(world, name + "Caption", box, {0.5f, 1}, {-110, y}, {360, 80}, caption, 46, kDeepBlue,
         engine::HorizontalAlign::Left);
    engine::Entity& face = Panel(world, name + "Button", box, {0.5f, 1}, {220, y}, {kToggleSize, kToggleSize},
                                 "button_round", kWhite);
    auto& button = face.Add<engine::Button>();
    // Both icons are built at the same spot on the face and neither is hidden here, so choosing
    // the visible one is left to whoever holds the returned Toggle.
    auto icons = [&](const char* state, const std::string& sprite) -> engine::Image& {
        engine::Entity& e = world.Create(name + state + "Image", &face);
        // 96 - 14 gives an 82 px icon, which leaves a rim of the round face showing around it.
        Place(e, {0.5f, 0.5f}, {0, 2}, {kToggleSize - 14, kToggleSize - 14});
        engine::Image& image = AddImage(e, sprite, kWhite);
        // The icon covers most of the face, so it must let presses through to the Button
        // underneath.
        image.raycastTarget = false;
        image.preserveAspect = true;
        return image;
    };
    engine::Image& on = icons("On", icon + "_on");
    engine::Image& off = icons("Off", icon + "_off");
    return {&button, &on, &off};
}

// A language button with its check mark at its right end.
game::LocaleButtonUI& LanguageButton(engine::World& world, engine::Entity& box, const std::string& name,
                                     const std::string& caption, int localeId, float x, float y) {
    engine::Button& button =
        MakeButton(world, name + "Button", box, {0.5f, 1}, {x, y}, {300, 96}, Look::Secondary, caption, 40);
    engine::Entity& check = world.Create(name + "Check", &button.Owner());
    Place(check, {1, 0.5f}, {-10, 0}, {52, 52});
    AddImage(check, "icon_check", kWhite).raycastTarget = false;
    // Starts hidden, since the current language isn't known here; `checkIcon` is the handle for
    // showing it later.
    check.SetActive(false);
    auto& ui = button.Owner().Add<game::LocaleButtonUI>();
    ui.localeId = localeId;
    ui.checkIcon = &check;
    return ui;
}

}  // namespace

// Registers two separate listeners, the click first. An empty `action`, as the toggles pass, adds
// the click alone; without the test an empty std::function would be stored, and calling one
// throws.
void ClickThen(engine::Button& button, game::SettingsManager& settings, std::function<void()> action) {
    button.AddListener(Call(&settings, &game::SettingsManager::PlayClick));
    if (action) button.AddListener(std::move(action));
}

SettingsPanelParts BuildSettingsPanel(engine::World& world, engine::Entity& canvas, bool withLanguages) {
    SettingsPanelParts parts;
    // The manager and the selector sit outside the hidden panel, so the stored levels and language apply
    // at the scene's start rather than when the panel is first shown.
    auto& settings = world.Create("SettingsManager").Add<game::SettingsManager>();
    parts.settings = &settings;
    settings.audioMixer = &world.Use<engine::Audio>();
    auto& click = AddSfx(world, "ButtonSFX");
    settings.buttonAudioSource = &click;
    settings.buttonAudioClip = Clip(world, "button");

    // Above the scene's panels (sorting 10), so nothing pops up over it.
    engine::Entity& layer = world.Create("SettingsLayer", &canvas);
    layer.Add<engine::Canvas>().sortingOrder = 20;
    // The extra 120 px make room for the language row, one more kRowGap.
    const float height = withLanguages ? 700 : 580;
    engine::Entity* box = nullptr;
    engine::Entity& panel = ModalPanel(world, "SettingsPanel", layer, {kBoxWidth, height}, box);
    parts.panel = &panel;
    parts.box = box;
    TitleBand(world, "SettingsTitle", *box, kBoxWidth, "Settings", kTeal);
    settings.settingsPanel = &panel;

    Toggle music = ToggleRow(world, *box, "Music", "Music", "icon_music", -200);
    Toggle sound = ToggleRow(world, *box, "Sound", "Sound", "icon_sound", -200 - kRowGap);
    Toggle vibration = ToggleRow(world, *box, "Vibration", "Vibration", "icon_vibration", -200 - 2 * kRowGap);
    settings.musicButton = music.button;
    settings.musicOnImage = music.on;
    settings.musicOffImage = music.off;
    settings.soundButton = sound.button;
    settings.soundOnImage = sound.on;
    settings.soundOffImage = sound.off;
    settings.vibrationButton = vibration.button;
    settings.vibrationOnImage = vibration.on;
    settings.vibrationOffImage = vibration.off;
    // Only the click is attached to the toggles here. The manager received the button and icon
    // pointers above, and this function adds no listener that flips a setting.
    for (Toggle t : {music, sound, vibration}) ClickThen(*t.button, settings, {});

    engine::Entity& closeFace =
        Panel(world, "CloseSettingsButton", *box, {1, 1}, {-20, 20}, {88, 88}, "icon_close", kWhite);
    auto& close = closeFace.Add<engine::Button>();
    ClickThen(close, settings, Call(&settings, &game::SettingsManager::CloseSettings));

    if (withLanguages) {
        // Works out to -200 - 360 - 20 = -580, which is 120 px above the bottom of the 700 px box.
        // The buttons are 300 px wide and centred at -165 and 165, so 30 px separate them.
        const float y = -200 - 3 * kRowGap - 20;
        auto& selectorObject = world.Create("LocaleSelector");
        auto& selector = selectorObject.Add<game::LocaleSelector>();
        parts.locales = &selector;
        game::LocaleButtonUI& english = LanguageButton(world, *box, "English", "English", 0, -165, y);
        game::LocaleButtonUI& turkish = LanguageButton(world, *box, "Turkish", "Turkish", 1, 165, y);
        selector.localeButtons = {&english, &turkish};
        for (game::LocaleButtonUI* ui : {&english, &turkish}) {
            // The listener holds a Ref and tests it before use, so a press after the selector is
            // gone does nothing. The id is copied because `ui` is a loop variable that won't
            // outlive this block.
            engine::Ref<game::LocaleSelector> ref(&selector);
            const int id = ui->localeId;
            ClickThen(*ui->Owner().Get<engine::Button>(), settings, [ref, id] {
                if (ref) ref->ChangeLocale(id);
            });
        }
    }

    // Hidden only once everything inside is built and wired; the pointers in `parts` stay usable
    // while the panel is inactive.
    panel.SetActive(false);
    return parts;
}

void FrameRateReadout(engine::World& world, engine::Entity& canvas) {
    engine::Label& text = Text(world, "FPSCounterText", canvas, {1, 0}, {-120, 26}, {220, 36}, "0.00 FPS", 22,
                               kDeepBlue, engine::HorizontalAlign::Right);
    // Keeps the changing number on one line when the text grows wider than its 220 px box.
    text.wordWrap = false;
    world.Create("FPSCounter").Add<game::FPSCounter>().fpsCounterText = &text;
}

}  // namespace content
