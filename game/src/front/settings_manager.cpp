/*
 * Keeps the music, sound and vibration switches in the preferences and applies them to the button
 * images and the mixer. OnStart shows the stored state, connects the buttons and sets the volumes;
 * after that ToggleSetting flips one switch per click, stores it and updates its images.
 * CheckWiring names the references that the other methods use without testing them.
 */
#include "game/front/settings_manager.hpp"

#include "engine/device.hpp"
#include "engine/prefs.hpp"
#include "engine/while_alive.hpp"

namespace game {

namespace {

// These strings are the stored keys: under a changed spelling a player's earlier choice is no
// longer found and reads as on.
constexpr const char* kMusicKey = "Music";
constexpr const char* kSoundKey = "Sound";
constexpr const char* kVibrationKey = "Vibration";
// Levels are in decibels, so 0 leaves the sound unchanged and -80 scales its amplitude to one
// ten-thousandth, in effect silence.
constexpr float kOnDb = 0;
constexpr float kOffDb = -80;

// A setting is on only when its stored value is exactly 1; an absent key reads as 1.
bool IsOn(engine::Prefs& prefs, const std::string& key) {
    return prefs.GetInt(key, 1) == 1;
}

void Show(const engine::Ref<engine::Image>& onImage, const engine::Ref<engine::Image>& offImage, bool on) {
    onImage->Owner().SetActive(on);
    offImage->Owner().SetActive(!on);
}

}  // namespace

void SettingsManager::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(settingsPanel, "settingsPanel");
    check.NeedRef(musicButton, "musicButton");
    check.NeedRef(soundButton, "soundButton");
    check.NeedRef(vibrationButton, "vibrationButton");
    check.NeedRef(musicOnImage, "musicOnImage");
    check.NeedRef(musicOffImage, "musicOffImage");
    check.NeedRef(soundOnImage, "soundOnImage");
    check.NeedRef(soundOffImage, "soundOffImage");
    check.NeedRef(vibrationOnImage, "vibrationOnImage");
    check.NeedRef(vibrationOffImage, "vibrationOffImage");
    check.Need(audioMixer != nullptr, "audioMixer");
}

void SettingsManager::OnStart() {
    UpdateButtonVisuals();
    // The buttons may outlive this component within the frame it is destroyed in.
    musicButton->AddListener(engine::WhileAlive(
        this, [](SettingsManager& m) { m.ToggleSetting(kMusicKey, m.musicOnImage, m.musicOffImage); }));
    soundButton->AddListener(engine::WhileAlive(
        this, [](SettingsManager& m) { m.ToggleSetting(kSoundKey, m.soundOnImage, m.soundOffImage); }));
    vibrationButton->AddListener(engine::WhileAlive(this, [](SettingsManager& m) {
        m.ToggleSetting(kVibrationKey, m.vibrationOnImage, m.vibrationOffImage);
    }));
    engine::Prefs& prefs = TheWorld().Preferences();
    // Set here from the stored values because ToggleSetting reaches the mixer only after a click.
    audioMixer->SetMixerDb("MusicVolume", IsOn(prefs, kMusicKey) ? kOnDb : kOffDb);
    audioMixer->SetMixerDb("SFXVolume", IsOn(prefs, kSoundKey) ? kOnDb : kOffDb);
}

void SettingsManager::OpenSettings() {
    settingsPanel->SetActive(true);
    // DragAll::OnFrame ignores presses at time scale 0, so nothing new is picked up behind the
    // open panel.
    TheWorld().SetTimeScale(0);
}

void SettingsManager::CloseSettings() {
    settingsPanel->SetActive(false);
    TheWorld().SetTimeScale(1);
}

void SettingsManager::PlayClick() {
    if (buttonAudioSource && buttonAudioClip) buttonAudioSource->PlayOnce(buttonAudioClip);
}

void SettingsManager::ToggleSetting(const std::string& key, engine::Ref<engine::Image> onImage,
                                    engine::Ref<engine::Image> offImage) {
    engine::Prefs& prefs = TheWorld().Preferences();
    // Read before the write, since the images and the mixer below are derived from the old state.
    // A stored 5 counts as off, so the next click writes 1.
    const bool wasOn = IsOn(prefs, key);
    prefs.SetInt(key, wasOn ? 0 : 1);
    prefs.Save();
    Show(onImage, offImage, !wasOn);
    if (key == kMusicKey)
        audioMixer->SetMixerDb("MusicVolume", wasOn ? kOffDb : kOnDb);
    else if (key == kSoundKey)
        audioMixer->SetMixerDb("SFXVolume", wasOn ? kOffDb : kOnDb);
    else if (key == kVibrationKey)
        TheWorld().Use<engine::Device>().Vibrate();
}

void SettingsManager::UpdateButtonVisuals() {
    engine::Prefs& prefs = TheWorld().Preferences();
    Show(musicOnImage, musicOffImage, IsOn(prefs, kMusicKey));
    Show(soundOnImage, soundOffImage, IsOn(prefs, kSoundKey));
    Show(vibrationOnImage, vibrationOffImage, IsOn(prefs, kVibrationKey));
}

}  // namespace game
