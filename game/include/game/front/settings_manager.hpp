#pragma once
// The settings panel: music, sound and vibration toggles kept in the preference store, the mixer levels
// that follow them, and the panel that stops play while it is open.
#include <string>

#include "engine/audio.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class SettingsManager : public engine::Component {
public:
    engine::Ref<engine::Entity> settingsPanel;
    engine::Ref<engine::Button> musicButton, soundButton, vibrationButton;
    engine::Ref<engine::Image> musicOnImage, musicOffImage;
    engine::Ref<engine::Image> soundOnImage, soundOffImage;
    engine::Ref<engine::Image> vibrationOnImage, vibrationOffImage;
    engine::Audio* audioMixer = nullptr;                 // the world's mixer (a service, not a scene object)
    engine::Ref<engine::AudioSource> buttonAudioSource;  // optional
    engine::ClipRef buttonAudioClip;                     // optional

    void OpenSettings();
    void CloseSettings();
    void PlayClick();

    void OnStart() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    void ToggleSetting(const std::string& key, engine::Ref<engine::Image> onImage,
                       engine::Ref<engine::Image> offImage);
    void UpdateButtonVisuals();
};

}  // namespace game
