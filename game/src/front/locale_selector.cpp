#include "game/front/locale_selector.hpp"

#include "engine/format.hpp"
#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/task.hpp"

namespace game {

namespace {

constexpr const char* kLocaleKey = "LocaleID";

// Ids that older builds used for locales no longer offered fall back to the first one.
int Fold(int id) {
    return (id == 2 || id == 5 || id == 6 || id == 7) ? 0 : id;
}

}  // namespace

void LocaleSelector::OnStart() {
    ChangeLocale(TheWorld().Preferences().GetInt(kLocaleKey, -1));
}

void LocaleSelector::ChangeLocale(int localeId) {
    if (active) return;
    StartRoutine(SetLocale(localeId), engine::StartMode::Now);
}

engine::Routine LocaleSelector::SetLocale(int localeId) {
    active = true;
    auto& localization = TheWorld().Use<engine::Localization>();
    engine::Task<> initialized = localization.Initialize();
    co_await initialized;

    const int count = int(localization.Locales().size());
    int id = localeId == -1 ? localization.SelectedIndex() : localeId;
    id = Fold(id);
    if (count == 0) {
        // Nothing to select or store; no button may claim a language.
        engine::Log::Warning(engine::Format("[LocaleSelector] no locales; id {0} not selected", localeId));
        for (auto& button : localeButtons)
            if (button) button->SetCheckIcon(false);
        active = false;
        co_return;
    }
    if (id < 0 || id >= count) {
        // An id beyond the list keeps the language on screen (the first when none is selected yet).
        engine::Log::Warning(
            engine::Format("[LocaleSelector] locale id {0} is not in the list of {1}; kept", id, count));
        id = localization.SelectedIndex();
        if (id < 0 || id >= count) id = 0;
    }
    localization.Select(id);
    engine::Prefs& prefs = TheWorld().Preferences();
    prefs.SetInt(kLocaleKey, id);
    prefs.Save();
    for (auto& button : localeButtons)
        if (button) button->SetCheckIcon(button->localeId == id);
    active = false;
}

}  // namespace game
