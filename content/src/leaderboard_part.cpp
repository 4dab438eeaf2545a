/*
 * Builds the leaderboard overlay of the menu and the object that holds its manager. Both
 * components of the overlay sit on a root that stays active, while the score panel and the rename
 * panel are siblings under it and start hidden. The caller gets the board component back and hooks
 * its opening to a button. Inside, button listeners connect the two panels to the rename component
 * and the text field.
 */
#include "content/leaderboard_part.hpp"

#include "game/leaderboard/change_name.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"
#include "game/leaderboard/leaderboard_ui.hpp"
#include "kit.hpp"

namespace content {

namespace {

using engine::Vec2;
using namespace palette;

constexpr Vec2 kBoxSize{1100, 1040};
constexpr size_t kRows = 11;
// Offsets run down from the box's top edge: row 0 is at -230 and row 10, the last, at -230 - 58 *
// 10 = -810.
constexpr float kFirstRowY = -230;
constexpr float kRowGap = 58;

// A label that shows outside input: never markup.
engine::Label& PlainText(engine::World& world, const std::string& name, engine::Entity& parent, Vec2 anchor,
                         Vec2 position, Vec2 size, float fontSize, engine::HorizontalAlign align) {
    engine::Label& label = Text(world, name, parent, anchor, position, size, "", fontSize, kDeepBlue, align,
                                engine::VerticalAlign::Middle, /*bold=*/false);
    // With markup off, a name such as "<b>Al</b>" appears letter for letter instead of turning
    // bold.
    label.richText = false;
    label.wordWrap = false;
    return label;
}

// Even rows are cream and odd ones white, each 58 - 6 = 52 high so that a thin gap separates them.
// The label names repeat in every row, so a world-wide lookup by name cannot single out one row's
// label.
game::ScoreBoardUI& Row(engine::World& world, engine::Entity& box, size_t index) {
    engine::Entity& row = world.Create("ScoreRow" + std::to_string(index), &box);
    Place(row, {0.5f, 1}, {0, kFirstRowY - kRowGap * float(index)}, {kBoxSize.x - 120, kRowGap - 6});
    AddImage(row, "panel", index % 2 ? kWhite : kCream).raycastTarget = false;
    const auto left = engine::HorizontalAlign::Left;
    PlainText(world, "RankText", row, {0, 0.5f}, {80, 0}, {130, 50}, 34, left);
    PlainText(world, "NameText", row, {0, 0.5f}, {480, 0}, {620, 50}, 34, left);
    PlainText(world, "ScoreText", row, {1, 0.5f}, {-140, 0}, {240, 50}, 34, engine::HorizontalAlign::Right);
    return row.Add<game::ScoreBoardUI>();
}

}  // namespace

void BuildLeaderboardManager(engine::World& world) {
    world.Create("LeaderboardManager").Add<game::LeaderboardManager>();
}

game::LeaderboardUI& BuildLeaderboardPanel(engine::World& world, engine::Entity& canvas) {
    engine::Entity& root = world.Create("Leaderboard", &canvas);
    root.Add<engine::UiRect>().SetFill();
    // Above the menu's cards (10), below the settings panel (20).
    root.Add<engine::Canvas>().sortingOrder = 15;
    auto& board = root.Add<game::LeaderboardUI>();
    auto& rename = root.Add<game::ChangeName>();

    // The panel is the first child: the component opens it by position.
    engine::Entity* box = nullptr;
    engine::Entity& panel = ModalPanel(world, "LeaderboardPanel", root, kBoxSize, box);
    TitleBand(world, "LeaderboardTitle", *box, kBoxSize.x, "Leaderboard", kTeal);
    board.nameText = &PlainText(world, "LeaderboardNameText", *box, {0.5f, 1}, {0, -160}, {900, 60}, 40,
                                engine::HorizontalAlign::Center);
    // Pushed from top to bottom, so an entry's index in the list matches its place on screen.
    for (size_t i = 0; i < kRows; ++i) board.totalScoreBoards.push_back(&Row(world, *box, i));
    // Takes the place of row 2, at -230 - 116 = -346. The board gets the label's object rather
    // than the label, so the whole object can be switched.
    board.noDataTotal = &Text(world, "NoDataText", *box, {0.5f, 1}, {0, kFirstRowY - kRowGap * 2}, {900, 80},
                              "No scores to show", 40, kDeepBlue)
                             .Owner();

    // The caption stays empty here because the button shows the player's name, which needs the
    // plain-text label added below.
    engine::Button& renameButton =
        MakeButton(world, "RenameButton", *box, {0.5f, 0}, {-250, 85}, {420, 100}, Look::Secondary, "");
    engine::Label& caption = PlainText(world, "UsernameText", renameButton.Owner(), {0.5f, 0.5f}, {0, 2},
                                       {400, 84}, 40, engine::HorizontalAlign::Center);
    caption.bold = true;
    rename.nameOnButton = &caption;
    MakeButton(world, "CloseLeaderboardButton", *box, {0.5f, 0}, {250, 85}, {420, 100}, Look::Primary,
               "Close")
        .AddListener(Hide(&panel));

    engine::Entity* renameBox = nullptr;
    engine::Entity& renamePanel = ModalPanel(world, "RenamePanel", root, {800, 480}, renameBox);
    TitleBand(world, "RenameTitle", *renameBox, 800, "Your name", kOrange);
    engine::Entity& inputBox =
        Panel(world, "NameInput", *renameBox, {0.5f, 0.5f}, {0, 20}, {640, 100}, "panel", kCream);
    auto& input = inputBox.Add<engine::TextInput>();
    input.characterLimit = 20;
    rename.inputName = &input;
    // The pair holds references, so these names are the real buttons, bound by position: the quiet
    // one first, then the main one.
    auto [cancel, save] = BottomButtons(world, *renameBox, {170, 80}, {300, 100}, "CancelNameButton",
                                        "Cancel", "SaveNameButton", "Save");
    // The field starts empty, so Save starts disabled; after that each text change decides. A
    // single space counts as text and enables it.
    save.SetInteractable(false);
    // The field draws its own text and caret.
    input.valueChanged.Subscribe([button = engine::Ref<engine::Button>(&save)](const std::string& text) {
        if (button) button->SetInteractable(!text.empty());
    });
    // Both rename calls are registered ahead of the hide. Cancel gets the hide alone, so it leaves
    // the name as it was.
    save.AddListener(Call(&rename, &game::ChangeName::UpdateUserName));
    save.AddListener(Call(&rename, &game::ChangeName::ChangeUserName));
    save.AddListener(Hide(&renamePanel));
    cancel.AddListener(Hide(&renamePanel));
    renameButton.AddListener(
        [input = engine::Ref<engine::TextInput>(&input), open = engine::Ref<engine::Entity>(&renamePanel)] {
            // Cancelling keeps the typed text in the field, so it is cleared before the panel
            // shows again.
            if (input) input->SetText("");
            if (open) open->SetActive(true);
        });

    renamePanel.SetActive(false);
    panel.SetActive(false);
    return board;
}

}  // namespace content
