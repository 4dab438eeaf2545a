// The consent text's links: each id opens its page, any other id (the empty one too) the home page.
#include <gtest/gtest.h>

#include "engine/device.hpp"
#include "engine/input.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/ads/consent_text_url_handler.hpp"

namespace {

// Taps the centre of each of the four links in turn and compares the list of opened pages, order
// included.
TEST(ConsentTextUrlHandler, EachLinkOpensItsPageAndAnyOtherIdTheHomePage) {
    engine::World world;
    auto& input = world.Use<engine::Input>();
    world.Use<engine::Ui>();
    auto& device = world.Use<engine::Device>();
    engine::Entity& canvas = world.Create("Canvas");
    canvas.Add<engine::Canvas>();
    engine::Entity& text = world.Create("ConsentText", &canvas);
    text.Add<engine::UiRect>().Set({0.5f, 0.5f}, {0, 0}, {1800, 100});
    auto& label = text.Add<engine::Label>();
    label.text =
        "<link=\"privacy\">P</link> <link=\"terms\">T</link> <link=\"\">E</link> <link=\"shop\">S</link>";
    // Without wrapping the four links stay on one line, each with one rectangle to aim at.
    label.wordWrap = false;
    auto& handler = text.Add<game::ConsentTextUrlHandler>(
        game::ConsentLinks{"https://a.example/p", "https://a.example/t", "https://a.example/"});
    handler.consentText = &label;
    world.RunFrame(1.0f / 60);

    const std::vector<engine::LinkRect>& links = label.Layout().links;
    ASSERT_EQ(links.size(), 4u);
    for (const engine::LinkRect& link : links) {
        // OnTap gets an empty event, so the handler has to find the link from the pointer
        // position. That is why the pointer is moved and a frame run first.
        input.FeedPointerMove({link.rect.x + link.rect.w / 2, link.rect.y + link.rect.h / 2});
        world.RunFrame(1.0f / 60);
        handler.OnTap({});
    }
    // The home page appears twice, once for the empty id and once for "shop", which has no page of
    // its own.
    EXPECT_EQ(device.OpenedUrls(), (std::vector<std::string>{"https://a.example/p", "https://a.example/t",
                                                             "https://a.example/", "https://a.example/"}));
}

}  // namespace
