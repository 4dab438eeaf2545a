/*
 * Builds a tutorial world in code, so a test can start the manager at a chosen step and drive it
 * frame by frame. The constructor prepares what must exist before a scene does: systems, string
 * table and templates. Load registers a scene, switches to it and runs one frame; Build runs
 * inside that switch, creates the objects and wires the manager's fields. The object pointers are
 * filled in by Build, so they are null until Load has been called. After that, tests move on with
 * Frames, Seconds or AdvanceTo and look at the result through those pointers.
 */
#pragma once
// A small tutorial scene to test on: a manager with its instruction label, arrow targets, click catcher,
// halos over UI targets, fade cover, thief and trash templates, and a day cycle that only ends days.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/input.hpp"
#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/frames.hpp"
#include "game/shift/day_system.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace tutorial_test {

using game::TutorialManager;
using game::TutorialStep;

// The defaults describe a fully wired scene, with as many instructions as the string table has
// entries. A test changes one field to get a scene with a shorter list or without the thief parts.
struct SceneSetup {
    std::string name = "TutorialScene";
    TutorialStep start = TutorialStep::ConveyorPickup;
    size_t instructions = 15;
    size_t arrowTargets = 7;
    bool thief = true;  // the thief and trash templates and their spawn points are set
};

class TutorialFixture : public ::testing::Test {
protected:
    // Declared before the world, so it is there while the world is built and is destroyed after
    // it.
    engine::LogCapture log;
    engine::World world;
    engine::Input& input = world.Use<engine::Input>();
    TutorialManager* manager = nullptr;
    game::DaySystem* day = nullptr;
    engine::Label* instruction = nullptr;
    engine::Entity* catcher = nullptr;
    engine::CanvasGroup* fade = nullptr;
    engine::Entity* halos[5] = {};

    TutorialFixture() {
        world.Use<engine::Physics>();
        world.Use<engine::Ui>();
        world.SetScreenSize({1920, 1080});
        nlohmann::json table;
        // Keys tutorial0 to tutorial14 give T0 to T14. Build fills the manager's own instructions
        // with "text", so the label tells a test which source was used and, for the table, which
        // entry.
        for (int i = 0; i < 15; ++i) table["tutorial" + std::to_string(i)] = "T" + std::to_string(i);
        std::string error;
        // The brace depth decides the JSON shape: locales becomes a list holding one object, while
        // tables becomes an object keyed by table name and then by locale code.
        nlohmann::json data = {{"locales", {{{"code", "en"}}}},
                               {"tables", {{"TutorialTable", {{"en", table}}}}}};
        EXPECT_TRUE(world.Use<engine::Localization>().Load(data, error)) << error;
        world.AddTemplate("Arrow", [](engine::World&, engine::Entity&) {});
        world.AddTemplate("Thief", [](engine::World&, engine::Entity&) {});
        world.AddTemplate("Trash", [](engine::World&, engine::Entity&) {});
        world.AddScene("MainMenuScene", [](engine::World& w) { w.Create("Menu"); });
    }

    // Target 3 stands at (3, -3, 0). No two targets share a place, so an arrow's position tells
    // which one it points to.
    static engine::Vec3 TargetAt(size_t i) { return {float(i), -float(i), 0}; }

    void Load(SceneSetup setup = {}) {
        // The setup is captured by value because the world keeps this builder, and may run it,
        // after Load has returned.
        world.AddScene(setup.name, [this, setup](engine::World& w) { Build(w, setup); });
        world.LoadSceneNow(setup.name);
        Frames();
    }

    void Build(engine::World& w, const SceneSetup& setup) {
        auto& dayObject = w.Create("DaySystem");
        day = &dayObject.Add<game::DaySystem>();
        day->SetEnabled(false);  // only its end of day is used

        auto& canvas = w.Create("Canvas");
        canvas.Add<engine::Canvas>();
        instruction = &w.Create("Instruction", &canvas).Add<engine::Label>();
        catcher = &w.Create("Catcher", &canvas);
        auto& cover = w.Create("Fade", &canvas);
        cover.Add<engine::UiRect>().SetFill();
        fade = &cover.Add<engine::CanvasGroup>();
        // The cover starts transparent and switched off, so a test can see both the switching on
        // and the rise of alpha.
        fade->alpha = 0;
        cover.SetActive(false);

        auto& m = w.Create("TutorialManager").Add<TutorialManager>();
        manager = &m;
        m.instructions.assign(setup.instructions, "text");
        m.instructionText = instruction;
        m.arrowPrefab = "Arrow";
        for (size_t i = 0; i < setup.arrowTargets; ++i) {
            auto& target = w.Create("Target" + std::to_string(i));
            target.SetPosition(TargetAt(i));
            m.arrowTargets.push_back(&target);
        }
        m.tutorialClickCatcher = catcher;
        m.fadeCanvas = fade;
        // These arrays point at the manager's separate fields so that one loop can fill them.
        // There are five images but three targets, so halos 4 and 5 are left without one.
        engine::Ref<engine::Image>* haloFields[] = {&m.haloImage, &m.haloImage2, &m.haloImage3, &m.haloImage4,
                                                    &m.haloImage5};
        engine::Ref<engine::Entity>* targets[] = {&m.haloTarget, &m.haloTarget2, &m.haloTarget3};
        for (int i = 0; i < 5; ++i) {
            auto& halo = w.Create("Halo" + std::to_string(i + 1), &canvas);
            halo.Add<engine::UiRect>().Set({0, 0}, {0, 0}, {100, 100});
            *haloFields[i] = &halo.Add<engine::Image>();
            this->halos[i] = &halo;
            if (i < 3) {
                auto& target = w.Create("HaloTarget" + std::to_string(i + 1), &canvas);
                // The targets sit at x = 300, 500 and 700, while the halos start at 0 with another
                // size. A halo that has been fitted to its target can therefore be told from one
                // that has not.
                target.Add<engine::UiRect>().Set({0, 0}, {300.0f + 200 * float(i), 200}, {80, 40});
                *targets[i] = &target;
            }
        }
        if (setup.thief) {
            auto& thiefSpot = w.Create("ThiefSpot");
            thiefSpot.SetPosition({5, 1, 0});
            auto& trashSpot = w.Create("TrashSpot");
            trashSpot.SetPosition({-3, 2, 0});
            m.thiefPrefab = "Thief";
            m.thiefSpawnPoint = &thiefSpot;
            m.trashPrefab = "Trash";
            m.trashSpawnPoint = &trashSpot;
        }
        // Set during the load, before the frame that Load runs, so the manager starts at this step
        // and does not have to be advanced to it.
        m.currentStep = setup.start;
    }

    void Frames(int n = 1) { test_time::Frames(world, n); }
    void Seconds(double s) { test_time::Seconds(world, s); }

    // Goes through each step in between, so their effects happen in order. A step at or before the
    // current one does nothing. The loop relies on AdvanceStep raising currentStep each time.
    void AdvanceTo(TutorialStep step) {
        while (manager->currentStep < step) manager->AdvanceStep();
    }
    // Which of the five halos are shown, as "1" to "5".
    std::string HalosShown() const {
        // Halos 1 and 3 give "13", and none gives an empty string. Only a halo's own switch is
        // read, so a hidden parent makes no difference.
        std::string shown;
        for (int i = 0; i < 5; ++i)
            if (halos[i]->ActiveSelf()) shown += std::to_string(i + 1);
        return shown;
    }
};

}  // namespace tutorial_test
